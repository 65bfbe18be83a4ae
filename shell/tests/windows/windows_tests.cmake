# The Windows build's checks: the core's tests under Wine, in the build's own prefix with one
# wineserver for the run, and the finished executable's image and resources.
target_compile_definitions(core_tests PRIVATE UNICODE _UNICODE _WIN32_WINNT=0x0A00)
target_link_libraries(core_tests PRIVATE shell32)

add_test(NAME wine_start COMMAND /bin/bash "${WINE_SCRIPT}" "${WINE_AREA}" start)
add_test(NAME wine_stop COMMAND /bin/bash "${WINE_SCRIPT}" "${WINE_AREA}" stop)
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

add_test(NAME core_tests COMMAND core_tests)
set_tests_properties(core_tests PROPERTIES FIXTURES_REQUIRED wine)

if(BRAMBLETON_BUILD_APP)
  # The real app with one start-up value replaced, to drive each fatal path end to end.
  brambleton_windows_executable(brambleton_fault_app "${CMAKE_CURRENT_SOURCE_DIR}/fault_app_main.cpp"
    "${CMAKE_CURRENT_SOURCE_DIR}/windows/host_fault.cpp")

  add_test(NAME windows_image
    COMMAND /usr/bin/python3 "${CMAKE_CURRENT_SOURCE_DIR}/windows/check_image.py" "$<TARGET_FILE:brambleton>"
            "${CMAKE_SOURCE_DIR}/config/app.json" "${CMAKE_SOURCE_DIR}/icons/windows"
            "${CMAKE_SOURCE_DIR}/src/platform/windows/brambleton.manifest")
endif()
