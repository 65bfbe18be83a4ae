# The Windows build's checks: the core's tests under Wine, in the build's own prefix with one
# wineserver for the run, and the finished executable's image and resources.
add_test(NAME wine_start COMMAND /bin/bash "${WINE_SCRIPT}" "${WINE_AREA}" start)
add_test(NAME wine_stop COMMAND /bin/bash "${WINE_SCRIPT}" "${WINE_AREA}" stop)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

add_test(NAME core_tests COMMAND core_tests)
set_tests_properties(core_tests PROPERTIES FIXTURES_REQUIRED wine)

if(BRAMBLETON_BUILD_APP)
  # The real app with one start-up value replaced, to drive each fatal path end to end.
  brambleton_windows_executable(brambleton_fault_app "${CMAKE_CURRENT_SOURCE_DIR}/fault_app_main.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/windows/host_fault.cpp" "${RUN_SHELL_SOURCE}")
  configure_file("${WEBVIEW2_LOADER_DLL}" "${CMAKE_CURRENT_BINARY_DIR}/WebView2Loader.dll" COPYONLY)

  add_test(NAME windows_image
    COMMAND /usr/bin/python3 "${CMAKE_CURRENT_SOURCE_DIR}/windows/check_image.py" "$<TARGET_FILE:brambleton>"
            "${CMAKE_SOURCE_DIR}/config/app.json" "${CMAKE_SOURCE_DIR}/icons/windows"
            "${CMAKE_SOURCE_DIR}/src/platform/windows/brambleton.manifest")
endif()

if(BRAMBLETON_BUILD_APP)
  # A stand-in for the WebView2 runtime, laid out like a fixed-version runtime folder, for the
  # executable's tests under Wine, which Microsoft's loader finds where a policy or an installation
  # names it (tests/windows/standin_version.py copies it as other versions). It is built on
  # Microsoft's WebView2.h.
  add_library(standin_webview_runtime SHARED "${CMAKE_CURRENT_SOURCE_DIR}/windows/standin_runtime.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/windows/standin_page.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/windows/standin_objects.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/windows/standin_runtime.rc")
  set_target_properties(standin_webview_runtime PROPERTIES
    OUTPUT_NAME EmbeddedBrowserWebView PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/standin-runtime/EBWebView/x64")
  target_compile_definitions(standin_webview_runtime PRIVATE UNICODE _UNICODE _WIN32_WINNT=0x0A00)
  target_link_libraries(standin_webview_runtime PRIVATE ole32 uuid user32 shlwapi advapi32 version
    nlohmann_json::nlohmann_json webview2_sdk)
  brambleton_warnings(standin_webview_runtime)
endif()

if(BRAMBLETON_BUILD_APP)
  # A program for the opener to start in the executable's tests: it logs how it was started.
  add_executable(record_opened "${CMAKE_CURRENT_SOURCE_DIR}/windows/record_opened.cpp")
  set_target_properties(record_opened PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_compile_definitions(record_opened PRIVATE UNICODE _UNICODE)
  target_link_options(record_opened PRIVATE -municode)
  target_link_libraries(record_opened PRIVATE shell32)
  brambleton_warnings(record_opened)
endif()

if(BRAMBLETON_BUILD_APP)
  # What the end-to-end harness uses on a Windows desktop to find, measure and close windows.
  add_executable(window_query "${CMAKE_CURRENT_SOURCE_DIR}/windows/window_query.cpp")
  set_target_properties(window_query PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_compile_definitions(window_query PRIVATE UNICODE _UNICODE _WIN32_WINNT=0x0A00)
  target_link_options(window_query PRIVATE -municode)
  target_link_libraries(window_query PRIVATE user32)
  brambleton_warnings(window_query)
endif()

if(BRAMBLETON_BUILD_APP)
  # A DLL named like Microsoft's loader that only records being loaded: the executable's tests
  # plant it where a program that searched the usual places would take it.
  add_library(planted_loader SHARED "${CMAKE_CURRENT_SOURCE_DIR}/windows/planted_loader.cpp")
  set_target_properties(planted_loader PROPERTIES
    OUTPUT_NAME WebView2Loader PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/planted-loader")
  target_compile_definitions(planted_loader PRIVATE UNICODE _UNICODE)
  brambleton_warnings(planted_loader)
endif()

if(BRAMBLETON_BUILD_APP)
  # What Microsoft's loader, beside it, does with the stand-in: the tests of the stand-in ask it.
  add_executable(loader_probe "${CMAKE_CURRENT_SOURCE_DIR}/windows/loader_probe.cpp")
  set_target_properties(loader_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  target_compile_definitions(loader_probe PRIVATE UNICODE _UNICODE _WIN32_WINNT=0x0A00)
  target_link_options(loader_probe PRIVATE -municode)
  target_link_libraries(loader_probe PRIVATE ole32 user32 webview2_sdk)
  brambleton_warnings(loader_probe)
endif()
