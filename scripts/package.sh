#!/usr/bin/env bash
# Builds the release files into dist/: the Debian package and the Windows installer.
# Run scripts/setup.sh first on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
read -r name version identifier < <(python3 -c 'import json,sys; c=json.load(open(sys.argv[1])); print(c["productName"], c["version"], c["identifier"])' shell/config/app.json)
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
cp "build-package/cpack/${name}_${version}_amd64.deb" dist/

# The Windows installer around the cross-built program, carrying that program's version block.
# BRAMBLETON_WINDOWS_EXE packs a program built elsewhere instead.
exe=${BRAMBLETON_WINDOWS_EXE:-}
if [ -z "$exe" ]; then
  bash scripts/build-windows.sh --target brambleton
  exe=$root/build-windows/brambleton.exe
fi
mkdir -p build-package/windows
/usr/bin/python3 tools/extract_version_block.py "$exe" build-package/windows/version-block.bin
makensis -V2 -INPUTCHARSET UTF8 -WX \
  -DNAME="$name" -DVERSION="$version" -DIDENTIFIER="$identifier" \
  -DEXE="$exe" -DVERSION_BLOCK="$root/build-package/windows/version-block.bin" \
  -DICON="$root/shell/icons/icon.ico" -DOUTFILE="$root/dist/${name}-${version}-setup-x64.exe" \
  shell/packaging/windows/installer.nsi

ls -l "dist/${name}_${version}_amd64.deb" "dist/${name}-${version}-setup-x64.exe"
