#!/usr/bin/env bash
# Builds the release files into dist/ (BRAMBLETON_DIST_DIR overrides): the Debian package, the
# Windows installer, Microsoft's WebView2Loader.dll (which the installer carries) with its
# licence, and their SHA256SUMS. Unsigned, the same commit gives the same bytes wherever and
# whenever it is built (tools/release.sh says how); with a code-signing certificate (README: "A
# signed release") the Windows program is signed before it goes into the installer, and the
# installer after; Microsoft's loader is never signed (it carries Microsoft's own signature).
# dist/ gets the files only once all of them are done: a failed run leaves it as it was. Run
# scripts/setup.sh first on a fresh machine.
set -euo pipefail
# Nothing is started before the signing password is out of the environment (tools/release.sh).
caller=$PWD
case $0 in */*) cd "${0%/*}/.." ;; *) cd .. ;; esac
source tools/release.sh
release_take_password
release_settings
release_signing_begin "$caller"
release_epoch
dist=$PWD/dist
if [ -n "${BRAMBLETON_DIST_DIR:-}" ]; then dist=$(cd "$caller" && realpath -m -- "$BRAMBLETON_DIST_DIR"); fi

# The Debian package holds the build the tests run (scripts/build-linux.sh: a release build with
# Debian's hardening flags); up to date, it is not built again.
bash scripts/build-linux.sh -j2 --target "$name" packaging_files
# The installer holds the cross-built program; BRAMBLETON_WINDOWS_EXE packs one built elsewhere.
if [ -z "${BRAMBLETON_WINDOWS_EXE:-}" ]; then
  bash scripts/build-windows.sh --target "$name"
fi

release_environment
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
release_stage "$scratch/stage"
if release_signing; then release_sign "$scratch/stage/windows/$name.exe" "$name"; fi
release_pack "$scratch/stage" "$scratch/out"
if release_signing; then release_sign "$scratch/out/${name}-${version}-setup-x64.exe" "$name"; fi
release_publish "$scratch/out" "$dist"

(cd "$dist" && ls -l "${name}_${version}_amd64.deb" "${name}-${version}-setup-x64.exe" "$webview2_loader" "$webview2_notice" SHA256SUMS)
