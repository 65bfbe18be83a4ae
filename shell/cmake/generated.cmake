# Sources generated at build time, into the build directory only: the page table, the font store,
# the default window icon, the global scripts and the application settings.

# The embedding tool (EMBED_TOOL, built by EMBED_TOOL_TARGET) runs on the build machine.
set(EMBED "${EMBED_TOOL}")
set(GENERATED_SOURCES "")

function(embed_command output)
  cmake_parse_arguments(ARG "" "" "ARGS;DEPENDS" ${ARGN})
  add_custom_command(
    OUTPUT "${GENERATED_DIR}/${output}"
    COMMAND ${EMBED} ${ARG_ARGS}
    DEPENDS ${EMBED_TOOL_TARGET} ${ARG_DEPENDS}
    COMMENT "Embedding ${output}"
    VERBATIM)
  set(GENERATED_SOURCES ${GENERATED_SOURCES} "${GENERATED_DIR}/${output}" PARENT_SCOPE)
endfunction()

embed_command(page_table.cpp
  ARGS table "${GENERATED_DIR}/page_table.cpp" page_table brotli "/index.html=${FRONTEND_DIR}/index.html"
  DEPENDS "${FRONTEND_DIR}/index.html")

file(GLOB FONT_FILES CONFIGURE_DEPENDS "${FRONTEND_DIR}/fonts/*")
set(FONT_ENTRIES "")
foreach(font IN LISTS FONT_FILES)
  get_filename_component(font_name "${font}" NAME)
  list(APPEND FONT_ENTRIES "/fonts/${font_name}=${font}")
endforeach()
embed_command(font_store.cpp
  ARGS table "${GENERATED_DIR}/font_store.cpp" font_store raw ${FONT_ENTRIES}
  DEPENDS ${FONT_FILES})

embed_command(default_window_icon.cpp
  ARGS rgba "${GENERATED_DIR}/default_window_icon.cpp" default_window_icon_rgba 32 32 "${CMAKE_CURRENT_SOURCE_DIR}/icons/32x32.png"
  DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/icons/32x32.png")

# Every script of page-scripts/ is embedded as a text, named after its file ("opener-api.js" becomes
# generated::opener_api_script), and declared in the generated page_scripts.hpp: a script put in the
# folder needs nothing else to reach the code.
file(GLOB PAGE_SCRIPTS CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/page-scripts/*.js")
set(PAGE_SCRIPT_DECLARATIONS "")
foreach(script IN LISTS PAGE_SCRIPTS)
  get_filename_component(stem "${script}" NAME_WE)
  string(REPLACE "-" "_" variable "${stem}_script")
  embed_command(${variable}.cpp ARGS text "${GENERATED_DIR}/${variable}.cpp" ${variable} "${script}" DEPENDS "${script}")
  string(APPEND PAGE_SCRIPT_DECLARATIONS "extern const std::string_view ${variable};\n")
endforeach()
file(CONFIGURE OUTPUT "${GENERATED_DIR}/page_scripts.hpp" CONTENT [[
#pragma once
// The scripts of shell/page-scripts/, embedded at build time (generated; do not edit).

#include <string_view>

namespace brambleton::generated {
@PAGE_SCRIPT_DECLARATIONS@}  // namespace brambleton::generated
]] @ONLY)

# The app's settings: a library of their own (CMakeLists.txt), from config/app.json or, for a test
# build, from another file of the same form.
function(generate_app_settings app_json output)
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${Python3_EXECUTABLE}" "${PROJECT_ROOT}/tools/gen_app_settings.py" "${app_json}" "${output}"
    DEPENDS "${PROJECT_ROOT}/tools/gen_app_settings.py" "${app_json}"
    COMMENT "Generating ${output}"
    VERBATIM)
  # Kept out of a unity build's batches, as the embedded tables are (set in the calling folder,
  # the one of the target that compiles it).
  set_source_files_properties("${output}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
generate_app_settings("${CMAKE_CURRENT_SOURCE_DIR}/config/app.json" "${GENERATED_DIR}/app_settings.cpp")
