#!/usr/bin/env bash
# Builds the Linux tree as it ships, into build/ (BRAMBLETON_BUILD_DIR overrides): a release build
# with Debian's hardening flags. The tests run this very build and scripts/package.sh packs the
# .deb from it, so what is tested is what ships. Extra arguments go to the build step (-j2 when
# there are none), e.g. --target brambleton.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRAMBLETON_BUILD_DIR:-build}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
# Without Debian's -g: the package is stripped and no debug package is made, so the debug
# information would only be built to be thrown away (it is a third of the build's time).
cxxflags=$(sed -E 's/(^| )-g( |$)/ /g' <<<"$cxxflags")
ldflags=$(dpkg-buildflags --get LDFLAGS)

# The flags are given as cache values, not through the environment: CMake reads CXXFLAGS and
# LDFLAGS only when it first configures a folder, and a folder set up another way must not keep
# its own. A unity build: a target's files are compiled a batch at a time, so that a batch parses
# the JSON library and GoogleTest once, not each file.
cmake -S shell -B "$build" -DCMAKE_BUILD_TYPE=Release -DBRAMBLETON_BUILD_APP=ON -DBRAMBLETON_BUILD_TESTS=ON \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
  -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
(($#)) || set -- -j2
cmake --build "$build" "$@"
