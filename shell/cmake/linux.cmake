# The Linux backend (GTK 3 + WebKitGTK 4.1) and the executable.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 libsoup-3.0 epoxy atk-bridge-2.0)

set(LINUX_DIR "${CMAKE_CURRENT_SOURCE_DIR}/src/platform/linux")
# Beside PLATFORM_BASE_SOURCES (CMakeLists.txt), which the core's tests link too.
set(LINUX_SOURCES
  accessibility.cpp app_log_lines.cpp chooser_focus.cpp app_scheme.cpp app_window.cpp download_platform.cpp
  engine_environment.cpp event_loop.cpp fatal_failure_dialog.cpp file_drops.cpp graphics_facts.cpp
  linux_host.cpp opener_launcher.cpp web_view_setup.cpp window_platform.cpp)
list(TRANSFORM LINUX_SOURCES PREPEND "${LINUX_DIR}/")

add_library(brambleton_linux OBJECT ${LINUX_SOURCES})
target_include_directories(brambleton_linux PRIVATE src "${GENERATED_DIR}")
target_link_libraries(brambleton_linux PUBLIC brambleton_platform_base PkgConfig::WEBKIT)
brambleton_warnings(brambleton_linux)
set_target_properties(brambleton_linux PROPERTIES UNITY_BUILD_BATCH_SIZE 8)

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
