cmake_minimum_required(VERSION 3.25)
# Tries the portability check (CHECK) on a copy of the core in SCRATCH_DIR: the copy as it is
# passes; with one planted file that includes a platform header or tests the platform, it fails
# and names that file's line; with one planted file of allowed includes only, it passes. The real
# core is only read.
#
#   cmake -DCHECK=check_core_is_portable.cmake -DCORE_DIR=shell/src -DGENERATED_DIR=build/generated
#         -DSCRATCH_DIR=... -P check_portability_check.cmake
set(copy "${SCRATCH_DIR}/src")
set(generated "${SCRATCH_DIR}/generated")
file(REMOVE_RECURSE "${SCRATCH_DIR}")
file(GLOB core_files "${CORE_DIR}/*.cpp" "${CORE_DIR}/*.hpp")
file(COPY ${core_files} DESTINATION "${copy}")
# The build's generated headers, which the core includes, beside it as in the build.
file(GLOB generated_headers "${GENERATED_DIR}/*.hpp")
file(COPY ${generated_headers} DESTINATION "${generated}")
# What a planted file may reach for: a backend's header, a header outside the core, a generated one.
file(WRITE "${copy}/platform/linux/planted_backend.hpp" "#pragma once\n")
file(WRITE "${SCRATCH_DIR}/outside.hpp" "#pragma once\n")
file(WRITE "${generated}/planted_table.hpp" "#pragma once\n")

set(failures "")
function(run_check out_result out_output)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DCORE_DIR=${copy}" "-DGENERATED_DIR=${generated}" -P "${CHECK}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

run_check(result output)
if(NOT result EQUAL 0)
  string(APPEND failures "\nthe unchanged copy of the core was refused:\n${output}")
endif()

# Each planted line must be refused, with the planted file and the line in the report.
set(refused_lines
  "#include <pthread.h>"
  "#include <epoxy/gl.h>"
  "#include <shlobj.h>"
  "#include <windows.h>"
  "#include <gtk/gtk.h>"
  "#include <stdio.h>"
  "#include <unistd.h>"
  "#  include <sys/mman.h>"
  "#include \"platform/linux/planted_backend.hpp\""
  "#include \"../outside.hpp\""
  "#include \"no_such_file.hpp\""
  "#include_next <vector>"
  "#ifdef __unix__"
  "#if defined(WIN32) && !defined(NDEBUG)"
  "#elif __APPLE__"
  "#ifndef _WIN32"
  "#if __has_include(<pthread.h>)")
foreach(line IN LISTS refused_lines)
  file(WRITE "${copy}/planted.cpp" "// planted\n${line}\n#endif\nint planted = 0;\n")
  run_check(result output)
  string(FIND "${output}" "planted.cpp: ${line}" named)
  if(result EQUAL 0 OR named EQUAL -1)
    string(APPEND failures "\nnot refused as it should be: ${line}\n  the check said (exit ${result}): ${output}")
  endif()
endforeach()

# Includes and conditions every platform has pass.
file(WRITE "${copy}/planted.cpp" [[
#include <vector>
#include <cstdint>
#include <source_location>
#include <nlohmann/json.hpp>
#include <brotli/decode.h>
#include "result.hpp"
#include "planted_table.hpp"
#if defined(NDEBUG) || __cplusplus >= 202002L
#ifdef BRAMBLETON_UNIX_TIME
#endif
#endif
#if __has_include(<version>)
#endif
int planted = 0;
]])
run_check(result output)
if(NOT result EQUAL 0)
  string(APPEND failures "\nallowed includes were refused:\n${output}")
endif()

file(REMOVE_RECURSE "${SCRATCH_DIR}")
if(failures)
  message(FATAL_ERROR "the portability check is wrong:${failures}")
endif()
list(LENGTH refused_lines count)
message(STATUS "the copy of the core passes; ${count} planted platform lines refused; allowed includes pass")
