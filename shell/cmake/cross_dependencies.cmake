# What a cross build takes from the build machine: the embedding tool, built for and run on the
# build machine; nlohmann-json's headers (header-only, so the target can use them as they are);
# brotli's decoder, compiled for the target from Debian's source package; and Wine to run the
# target's test programs.
include(ExternalProject)

set(BUILD_MACHINE_TOOLS "${CMAKE_BINARY_DIR}/build-machine-tools")
ExternalProject_Add(embed_tool
  SOURCE_DIR "${PROJECT_ROOT}/tools/embed"
  BINARY_DIR "${BUILD_MACHINE_TOOLS}"
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS "${BUILD_MACHINE_TOOLS}/embed_resources")
set(EMBED_TOOL "${BUILD_MACHINE_TOOLS}/embed_resources")
set(EMBED_TOOL_TARGET embed_tool)

# Only the nlohmann folder is exposed: the build machine's other headers must stay out of sight.
find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT NLOHMANN_JSON_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
endif()
set(json_headers "${CMAKE_BINARY_DIR}/json-headers")
file(MAKE_DIRECTORY "${json_headers}")
file(CREATE_LINK "${NLOHMANN_JSON_INCLUDE_DIR}/nlohmann" "${json_headers}/nlohmann" SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${json_headers}")
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

set(BRAMBLETON_BROTLI_SOURCE_DIR "" CACHE PATH "brotli's source tree (Debian's source package) for the target's decoder")
if(NOT EXISTS "${BRAMBLETON_BROTLI_SOURCE_DIR}/c/include/brotli/decode.h")
  message(FATAL_ERROR "BRAMBLETON_BROTLI_SOURCE_DIR must name brotli's unpacked source (scripts/build-windows.sh fetches it)")
endif()
file(GLOB brotli_decoder_sources "${BRAMBLETON_BROTLI_SOURCE_DIR}/c/common/*.c" "${BRAMBLETON_BROTLI_SOURCE_DIR}/c/dec/*.c")
add_library(brotli_decoder STATIC ${brotli_decoder_sources})
target_include_directories(brotli_decoder SYSTEM PUBLIC "${BRAMBLETON_BROTLI_SOURCE_DIR}/c/include")

# Every program is one file that needs no DLL beyond the system's.
add_link_options(-static)

# Test programs run under Wine, in a prefix and home inside the build folder.
set(WINE_AREA "${CMAKE_BINARY_DIR}/wine")
set(WINE_SCRIPT "${CMAKE_CURRENT_SOURCE_DIR}/cmake/wine.sh")
set(CMAKE_CROSSCOMPILING_EMULATOR "/bin/bash;${WINE_SCRIPT};${WINE_AREA};run")
