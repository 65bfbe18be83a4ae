#!/usr/bin/env bash
# Cross-builds the Windows executable, build-windows/brambleton.exe, with mingw-w64 (and the test
# programs beside it). Extra arguments go to the build step, e.g. --target brambleton.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-windows
brotli="$build/deps/brotli"

# brotli has no Windows build in Debian: its decoder is compiled from Debian's source package.
if [ ! -f "$brotli/c/include/brotli/decode.h" ]; then
  download="$build/deps/download"
  rm -rf "$download" "$brotli"
  mkdir -p "$download"
  # Security updates may carry no source on the mirror; the release's own version then serves.
  (cd "$download" && { apt-get source -q brotli || apt-get source -q "brotli/$(. /etc/os-release && echo "$VERSION_CODENAME")"; })
  mv "$download"/brotli-*/ "$brotli"
  rm -rf "$download"
fi

# A unity build, as scripts/build-linux.sh makes.
cmake -S shell -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/shell/cmake/mingw-w64-toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON -DBRAMBLETON_BROTLI_SOURCE_DIR="$PWD/$brotli"
cmake --build "$build" -j2 "$@"
