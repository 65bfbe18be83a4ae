# The Windows backend (Win32 + WebView2) and the executable, cross-built with mingw-w64.
set(WINDOWS_DIR "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/windows")
# Beside PLATFORM_BASE_SOURCES (CMakeLists.txt), which the core's tests link too.
set(WINDOWS_SOURCES
  app_scheme.cpp app_window.cpp download_platform.cpp event_loop.cpp fatal_failure_dialog.cpp
  opener_launcher.cpp web_view_setup.cpp window_platform.cpp windows_host.cpp)
list(TRANSFORM WINDOWS_SOURCES PREPEND "${WINDOWS_DIR}/")

add_library(brambleton_windows OBJECT ${WINDOWS_SOURCES})
target_include_directories(brambleton_windows PRIVATE src "${GENERATED_DIR}")
target_link_libraries(brambleton_windows PUBLIC brambleton_platform_base)
brambleton_warnings(brambleton_windows)
set_target_properties(brambleton_windows PROPERTIES UNITY_BUILD_BATCH_SIZE 8)

# Icons, version block and manifest, from the app's settings and artwork.
set(WINDOWS_RESOURCES "${GENERATED_DIR}/brambleton.rc")
set(WINDOWS_ICON "${GENERATED_DIR}/brambleton.ico")
set(WINDOWS_MANIFEST "${WINDOWS_DIR}/brambleton.manifest")
file(GLOB WINDOWS_ICON_IMAGES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/icons/windows/*.png")
add_custom_command(
  OUTPUT "${WINDOWS_RESOURCES}" "${WINDOWS_ICON}"
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_ROOT}/tools/gen_windows_resources.py"
          "${CMAKE_CURRENT_SOURCE_DIR}/config/app.json" "${CMAKE_CURRENT_SOURCE_DIR}/icons/windows"
          "${WINDOWS_MANIFEST}" "${WINDOWS_RESOURCES}" "${WINDOWS_ICON}"
  DEPENDS "${PROJECT_ROOT}/tools/gen_windows_resources.py" "${CMAKE_CURRENT_SOURCE_DIR}/config/app.json"
          ${WINDOWS_ICON_IMAGES}
  COMMENT "Generating brambleton.rc"
  VERBATIM)
set_source_files_properties("${WINDOWS_RESOURCES}" PROPERTIES OBJECT_DEPENDS "${WINDOWS_ICON};${WINDOWS_MANIFEST}")
# Programs in other folders (the tests' fault app) compile the same script: a target of its own
# makes it once, before any of them, instead of a rule each folder would race to run.
add_custom_target(windows_resources DEPENDS "${WINDOWS_RESOURCES}" "${WINDOWS_ICON}")

# A graphical program for Windows 6.0 and later: no console, 1 MiB main stack (4 KiB committed),
# randomised high-entropy addresses, no-execute and terminal-server aware.
set(WINDOWS_IMAGE_OPTIONS
  -mwindows
  -Wl,--subsystem,windows:6.0
  -Wl,--major-os-version,6 -Wl,--minor-os-version,0
  "SHELL:-Xlinker --stack -Xlinker 0x100000,0x1000"
  -Wl,--dynamicbase,--high-entropy-va,--nxcompat,--tsaware
  -Wl,--no-insert-timestamp
  -s)

# The finished image; rewriting its header must stay the very last step (stripping would undo it).
function(brambleton_windows_executable target)
  add_executable(${target} WIN32 ${ARGN} "${WINDOWS_RESOURCES}")
  add_dependencies(${target} windows_resources)
  target_link_libraries(${target} PRIVATE brambleton_app_settings brambleton_windows brambleton_platform_base brambleton_core)
  target_link_options(${target} PRIVATE ${WINDOWS_IMAGE_OPTIONS})
  brambleton_warnings(${target})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND /usr/bin/python3 "${PROJECT_ROOT}/tools/finalize_pe_image.py" "$<TARGET_FILE:${target}>"
    VERBATIM)
endfunction()

brambleton_windows_executable(brambleton "${ENTRY_SOURCE}" "${RUN_SHELL_SOURCE}")
# Microsoft's loader ships beside the program, byte for byte as the package has it: the build
# tree is laid out like the installed one.
configure_file("${WEBVIEW2_LOADER_DLL}" "${CMAKE_BINARY_DIR}/WebView2Loader.dll" COPYONLY)
