cmake_minimum_required(VERSION 3.25)
# Configures the project twice into SCRATCH_DIR, with CMAKE_UNITY_BUILD off and on, and fails
# unless the first generates no unity source at all and the second one for each of the targets
# that are built in batches, none of them taking in a generated source. Nothing is compiled.
#
#   cmake -DSOURCE_DIR=shell -DSCRATCH_DIR=... -DGENERATOR=... -DC_COMPILER=... -DCXX_COMPILER=...
#         -DBUILD_APP=ON|OFF -P check_unity_build_follows_variable.cmake
set(batched_targets brambleton_core core_tests)
if(BUILD_APP)
  list(APPEND batched_targets brambleton_linux)
endif()

function(configure_with unity out_sources)
  set(folder "${SCRATCH_DIR}/unity-${unity}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${folder}" -G "${GENERATOR}"
            "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
            "-DCMAKE_UNITY_BUILD=${unity}" "-DBRAMBLETON_BUILD_APP=${BUILD_APP}" -DBRAMBLETON_BUILD_TESTS=ON
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring with CMAKE_UNITY_BUILD=${unity} failed:\n${output}")
  endif()
  file(GLOB_RECURSE sources "${folder}/unity_*.cxx" "${folder}/unity_*.c")
  list(FILTER sources INCLUDE REGEX "/Unity/unity_[^/]*$")
  set(${out_sources} "${sources}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${SCRATCH_DIR}")

configure_with(OFF sources)
if(sources)
  string(REPLACE ";" "\n  " listed "${sources}")
  message(FATAL_ERROR "CMAKE_UNITY_BUILD=OFF, yet unity sources were generated:\n  ${listed}")
endif()

configure_with(ON sources)
set(problems "")
foreach(target IN LISTS batched_targets)
  set(of_target "${sources}")
  list(FILTER of_target INCLUDE REGEX "/${target}\\.dir/Unity/")
  if(NOT of_target)
    string(APPEND problems "\n  no unity source for ${target}")
  endif()
endforeach()
set(generated_dir "${SCRATCH_DIR}/unity-ON/generated/")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" inclusions REGEX "^#include ")
  foreach(line IN LISTS inclusions)
    string(FIND "${line}" "${generated_dir}" at)
    if(NOT at EQUAL -1)
      string(APPEND problems "\n  ${source} takes in a generated source: ${line}")
    endif()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "CMAKE_UNITY_BUILD=ON:${problems}")
endif()

file(REMOVE_RECURSE "${SCRATCH_DIR}")
list(LENGTH sources count)
string(JOIN ", " targets ${batched_targets})
message(STATUS "OFF: no unity source; ON: ${count}, among them for ${targets}")
