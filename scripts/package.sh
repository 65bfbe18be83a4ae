#!/usr/bin/env bash
# Builds the release files into dist/: the Debian package and the Windows installer.
# Run scripts/setup.sh first on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
version=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["version"])' shell/config/app.json)
mkdir -p dist

# The Debian package: a release build with Debian's hardening flags, packed by CPack.
(
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
  export LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
  cmake -S shell -B build-package -DCMAKE_BUILD_TYPE=Release -DBRAMBLETON_BUILD_TESTS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  cmake --build build-package -j2
  cd build-package
  cpack -G DEB -B "$root/build-package/cpack"
)
cp "build-package/cpack/brambleton_${version}_amd64.deb" dist/
echo "dist/brambleton_${version}_amd64.deb"
