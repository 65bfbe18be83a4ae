cmake_minimum_required(VERSION 3.25)
# Fails when a file of the portable core (CORE_DIR/*.cpp, *.hpp) includes anything but what every
# platform has, or tests the platform with the preprocessor. What it may include is listed, not
# what it may not: a platform header nobody thought of (<pthread.h>, <epoxy/gl.h>, <shlobj.h>) is
# refused like the known ones. Allowed are the C++20 standard library, the C library as C++ has it
# (<cstdio>, not <stdio.h>), nlohmann-json and brotli, and, quoted, the core's own files and the
# build's generated ones (GENERATED_DIR); a quoted name that reaches into platform/ is refused.
#
#   cmake -DCORE_DIR=shell/src -DGENERATED_DIR=build/generated -P check_core_is_portable.cmake
set(standard_headers
  # the C++ library
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
  condition_variable coroutine deque exception execution filesystem format forward_list fstream
  functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
  locale map memory memory_resource mutex new numbers numeric optional ostream queue random ranges
  ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
  stdexcept stop_token streambuf string string_view strstream syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
  # the C library, as C++20 gives it
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype)
set(library_prefixes nlohmann/ brotli/)
# Macros a compiler defines for one platform only; a test of any of them makes the core differ
# between platforms.
set(platform_macros _WIN32 _WIN64 WIN32 _WINDOWS __CYGWIN__ __MINGW32__ __MINGW64__ _MSC_VER
  __linux__ __linux linux __gnu_linux__ __unix__ __unix unix __APPLE__ __MACH__ __ANDROID__
  __FreeBSD__ __NetBSD__ __OpenBSD__ __DragonFly__ __sun __HAIKU__ _POSIX_VERSION)

if(NOT IS_DIRECTORY "${CORE_DIR}")
  message(FATAL_ERROR "CORE_DIR must name the core's folder, not '${CORE_DIR}'")
endif()
file(REAL_PATH "${CORE_DIR}" core_dir)
set(platform_dir "${core_dir}/platform")
set(own_folders "${core_dir}")
if(GENERATED_DIR)
  file(REAL_PATH "${GENERATED_DIR}" generated_dir)
  list(APPEND own_folders "${generated_dir}")
endif()

# Whether `name`, included with angle brackets, is one every platform has.
function(angle_include_allowed name out)
  set(allowed FALSE)
  if(name IN_LIST standard_headers)
    set(allowed TRUE)
  endif()
  foreach(prefix IN LISTS library_prefixes)
    string(FIND "${name}" "${prefix}" at)
    if(at EQUAL 0 AND NOT name MATCHES "\\.\\.")
      set(allowed TRUE)
    endif()
  endforeach()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# Whether `name`, included with quotes, is a file of the core (outside platform/) or a generated one.
function(quoted_include_allowed name out)
  set(allowed FALSE)
  foreach(folder IN LISTS own_folders)
    if(EXISTS "${folder}/${name}" AND NOT IS_DIRECTORY "${folder}/${name}")
      file(REAL_PATH "${folder}/${name}" target)
      cmake_path(IS_PREFIX folder "${target}" NORMALIZE inside)
      cmake_path(IS_PREFIX platform_dir "${target}" NORMALIZE in_platform)
      if(inside AND NOT in_platform)
        set(allowed TRUE)
      endif()
    endif()
  endforeach()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

string(JOIN "|" macro_alternatives ${platform_macros})
file(GLOB core_files "${core_dir}/*.cpp" "${core_dir}/*.hpp")
set(offences "")
foreach(file IN LISTS core_files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*(include|import|if|elif)|__has_include")
  foreach(line IN LISTS lines)
    set(offence "")
    if(line MATCHES "^[ \t]*#[ \t]*(include|include_next|import)([ \t]|[<\"])")
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        angle_include_allowed("${CMAKE_MATCH_1}" allowed)
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        quoted_include_allowed("${CMAKE_MATCH_1}" allowed)
      else()
        set(allowed FALSE)  # include_next, import, or a name made by a macro
      endif()
      if(NOT allowed)
        set(offence "not the standard library, nlohmann/, brotli/ or a file of the core's own")
      endif()
    endif()
    # __has_include(<pthread.h>) would bring the platform in by the back door.
    set(rest "${line}")
    while(rest MATCHES "__has_include[ \t]*\\([ \t]*([<\"])([^>\"]+)[>\"](.*)")
      set(kind "${CMAKE_MATCH_1}")
      set(name "${CMAKE_MATCH_2}")
      set(rest "${CMAKE_MATCH_3}")
      if(kind STREQUAL "<")
        angle_include_allowed("${name}" allowed)
      else()
        quoted_include_allowed("${name}" allowed)
      endif()
      if(NOT allowed)
        set(offence "asks for a header that is not the standard library's, nlohmann/, brotli/ or the core's own")
      endif()
    endwhile()
    if(line MATCHES "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|elifdef|elifndef)([^A-Za-z0-9_]|$)"
       AND line MATCHES "(^|[^A-Za-z0-9_])(${macro_alternatives})([^A-Za-z0-9_]|$)")
      set(offence "tests the platform (${CMAKE_MATCH_2})")
    endif()
    if(offence)
      string(STRIP "${line}" shown)
      string(APPEND offences "\n  ${file}: ${shown}  -- ${offence}")
    endif()
  endforeach()
endforeach()
if(offences)
  message(FATAL_ERROR "platform code in the portable core:${offences}")
endif()
list(LENGTH core_files count)
message(STATUS "${count} core files checked")
