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

# Microsoft's WebView2 SDK, restored from NuGet at the pinned version by
# scripts/restore-webview2-sdk.sh (the set-up runs it): its WebView2.h, and WebView2Loader.dll,
# which ships beside the program. Nothing of it is copied into the project.
file(READ "${CMAKE_CURRENT_SOURCE_DIR}/windows-sdk/webview2-sdk.csproj" webview2_project)
string(REGEX MATCH "Include=\"Microsoft.Web.WebView2\" Version=\"\\[([0-9.]+)\\]\"" webview2_pin "${webview2_project}")
set(WEBVIEW2_SDK_VERSION "${CMAKE_MATCH_1}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/windows-sdk/webview2-sdk.csproj")
if(DEFINED ENV{NUGET_PACKAGES})
  set(nuget_packages "$ENV{NUGET_PACKAGES}")
else()
  set(nuget_packages "$ENV{HOME}/.nuget/packages")
endif()
set(BRAMBLETON_WEBVIEW2_SDK_DIR "${nuget_packages}/microsoft.web.webview2/${WEBVIEW2_SDK_VERSION}"
    CACHE PATH "The restored Microsoft.Web.WebView2 package")
set(WEBVIEW2_LOADER_DLL "${BRAMBLETON_WEBVIEW2_SDK_DIR}/build/native/x64/WebView2Loader.dll")
if(NOT EXISTS "${BRAMBLETON_WEBVIEW2_SDK_DIR}/build/native/include/WebView2.h" OR NOT EXISTS "${WEBVIEW2_LOADER_DLL}")
  message(FATAL_ERROR "Microsoft.Web.WebView2 ${WEBVIEW2_SDK_VERSION} is not restored in ${BRAMBLETON_WEBVIEW2_SDK_DIR}: "
                      "run scripts/setup.sh (or scripts/restore-webview2-sdk.sh)")
endif()
# WebView2.h includes "EventToken.h"; mingw-w64 names that header eventtoken.h.
set(webview2_forwarding "${CMAKE_BINARY_DIR}/webview2-forwarding")
file(WRITE "${webview2_forwarding}/EventToken.h.new" "#include <eventtoken.h>\n")
file(COPY_FILE "${webview2_forwarding}/EventToken.h.new" "${webview2_forwarding}/EventToken.h" ONLY_IF_DIFFERENT)
add_library(webview2_sdk INTERFACE)
target_include_directories(webview2_sdk SYSTEM INTERFACE "${BRAMBLETON_WEBVIEW2_SDK_DIR}/build/native/include"
                                                        "${webview2_forwarding}")
# The header's MIDL pragmas mean nothing to GCC.
target_compile_options(webview2_sdk INTERFACE -Wno-unknown-pragmas)
