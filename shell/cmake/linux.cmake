# The Linux backend (GTK 3 + WebKitGTK 4.1) and the executable.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0 epoxy atk-bridge-2.0)

set(LINUX_DIR "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/linux")
# Beside PLATFORM_BASE_SOURCES (CMakeLists.txt), which the core's tests link too.
set(LINUX_SOURCES
  accessibility.cpp app_log_lines.cpp chooser_focus.cpp app_scheme.cpp app_window.cpp download_platform.cpp
  engine_environment.cpp event_loop.cpp fatal_failure_dialog.cpp file_drops.cpp graphics_facts.cpp
  linux_host.cpp opener_launcher.cpp web_view_setup.cpp window_platform.cpp)
list(TRANSFORM LINUX_SOURCES PREPEND "${LINUX_DIR}/")

# Scripts only this backend runs in its pages (beside the shared ones in page-scripts/), compiled in.
foreach(script IN ITEMS file-drop-step)
  string(REPLACE "-" "_" variable "${script}_script")
  add_custom_command(
    OUTPUT "${GENERATED_DIR}/${variable}.cpp"
    COMMAND ${EMBED} text "${GENERATED_DIR}/${variable}.cpp" ${variable} "${CMAKE_CURRENT_SOURCE_DIR}/page-scripts/${script}.js"
    DEPENDS ${EMBED_TOOL_TARGET} "${CMAKE_CURRENT_SOURCE_DIR}/page-scripts/${script}.js"
    COMMENT "Embedding ${variable}.cpp"
    VERBATIM)
  list(APPEND LINUX_SOURCES "${GENERATED_DIR}/${variable}.cpp")
endforeach()

add_library(brambleton_linux OBJECT ${LINUX_SOURCES})
target_include_directories(brambleton_linux PRIVATE src "${GENERATED_DIR}")
target_link_libraries(brambleton_linux PUBLIC brambleton_platform_base PkgConfig::WEBKIT)
brambleton_warnings(brambleton_linux)
set_target_properties(brambleton_linux PROPERTIES UNITY_BUILD_BATCH_SIZE 8)
set_source_files_properties("${GENERATED_DIR}/file_drop_step_script.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

add_executable(brambleton "${ENTRY_SOURCE}" "${RUN_SHELL_SOURCE}")
target_link_libraries(brambleton PRIVATE brambleton_app_settings brambleton_linux brambleton_platform_base brambleton_core)
brambleton_warnings(brambleton)

include(GNUInstallDirs)
install(TARGETS brambleton RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES icons/brambleton.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
foreach(size IN ITEMS 16 24 32 48 64 256)
  install(FILES "icons/windows/${size}x${size}.png" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME brambleton.png)
endforeach()
install(FILES icons/128x128.png DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps" RENAME brambleton.png)
install(FILES icons/icon.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME brambleton.svg)
include(cmake/package.cmake)
