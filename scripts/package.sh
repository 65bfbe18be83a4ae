#!/usr/bin/env bash
# Builds the release files into dist/: the Debian package and the Windows installer.
# Run scripts/setup.sh first on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
read -r name version identifier < <(python3 -c 'import json,sys; c=json.load(open(sys.argv[1])); print(c["productName"], c["version"], c["identifier"])' shell/config/app.json)
mkdir -p dist

# The Debian package, packed by CPack from the build the tests run (scripts/build-linux.sh: a
# release build with Debian's hardening flags); up to date, it is not built again.
bash scripts/build-linux.sh
build=$(realpath -m "${BRAMBLETON_BUILD_DIR:-build}")
(cd "$build" && cpack -G DEB -B "$build/cpack")
cp "$build/cpack/${name}_${version}_amd64.deb" dist/

# The Windows installer around the cross-built program, carrying that program's version block.
# BRAMBLETON_WINDOWS_EXE packs a program built elsewhere instead.
exe=${BRAMBLETON_WINDOWS_EXE:-}
if [ -z "$exe" ]; then
  bash scripts/build-windows.sh --target brambleton
  exe=$root/build-windows/brambleton.exe
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
/usr/bin/python3 tools/extract_version_block.py "$exe" "$scratch/version-block.bin"
makensis -V2 -INPUTCHARSET UTF8 -WX \
  -DNAME="$name" -DVERSION="$version" -DIDENTIFIER="$identifier" \
  -DEXE="$exe" -DVERSION_BLOCK="$scratch/version-block.bin" \
  -DICON="$root/shell/icons/icon.ico" -DOUTFILE="$root/dist/${name}-${version}-setup-x64.exe" \
  shell/packaging/windows/installer.nsi

ls -l "dist/${name}_${version}_amd64.deb" "dist/${name}-${version}-setup-x64.exe"
