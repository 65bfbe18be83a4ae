#!/usr/bin/env bash
# The steps of a release, used by scripts/package.sh (which sources this file) and by the package
# tests (which run a step on its own):
#
#   bash tools/release.sh stage STAGE      lays out what the release files hold, in STAGE
#   bash tools/release.sh pack STAGE OUT   packs STAGE into the .deb and the installer, in OUT
#
# The same staged files give the same bytes wherever they lie, whenever they are packed and
# whatever times they carry: every time packed is SOURCE_DATE_EPOCH (the last commit's date
# unless the caller set it), every owner root, every mode Debian's, and nothing depends on the
# folder, the clock, the user, the umask or the locale.
set -euo pipefail

# (Without starting a program: see release_take_password.)
case ${BASH_SOURCE[0]} in
  */*) release_root=$(cd "${BASH_SOURCE[0]%/*}/.." && pwd) ;;
  *) release_root=$(cd .. && pwd) ;;
esac

release_fail() {
  echo "release: $*" >&2
  exit 1
}

# name, version and identifier from the app's settings.
release_settings() {
  read -r name version identifier < <(/usr/bin/python3 -c 'import json,sys; c=json.load(open(sys.argv[1], encoding="utf-8")); print(c["productName"], c["version"], c["identifier"])' \
    "$release_root/shell/config/app.json")
}

release_epoch() {
  if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$release_root" log -1 --format=%ct 2>/dev/null) ||
      release_fail "SOURCE_DATE_EPOCH is not set and $release_root has no git history to take the release's time from; set it to the release's time in seconds since 1970"
  fi
  [[ $SOURCE_DATE_EPOCH =~ ^[0-9]+$ ]] || release_fail "SOURCE_DATE_EPOCH must be seconds since 1970, not '$SOURCE_DATE_EPOCH'"
  export SOURCE_DATE_EPOCH
}

# What nothing packed may depend on.
release_environment() {
  umask 022
  export LC_ALL=C.UTF-8 TZ=UTC
}

# Microsoft's loader and its licence, as the installer installs them beside the program and dist/
# publishes them beside the installer: byte for byte the files of the package the project pins.
webview2_loader=WebView2Loader.dll
webview2_notice=WebView2Loader-LICENSE.txt

# STAGE/deb: the tree the package installs (under usr/) with its control data in DEBIAN/;
# STAGE/windows: the program, the icon, and Microsoft's loader with its licence, which the
# installer carries. The Linux tree comes from the build in BRAMBLETON_BUILD_DIR (build/), the
# program from BRAMBLETON_WINDOWS_EXE (build-windows/brambleton.exe), the loader and its licence
# from the restored WebView2 SDK (scripts/restore-webview2-sdk.sh), checked against the pinned
# package first.
release_stage() {
  local stage=$1
  local build exe deb work webview2
  build=$(realpath -m "${BRAMBLETON_BUILD_DIR:-$release_root/build}")
  exe=$(realpath -m "${BRAMBLETON_WINDOWS_EXE:-$release_root/build-windows/$name.exe}")
  [ -f "$build/packaging/control" ] || release_fail "$build holds no Linux build: run scripts/build-linux.sh first"
  [ -f "$exe" ] || release_fail "$exe is missing: run scripts/build-windows.sh first"
  [ ! -e "$stage" ] || [ -z "$(ls -A "$stage")" ] || release_fail "$stage is not empty"
  webview2=$(bash "$release_root/scripts/restore-webview2-sdk.sh" --no-restore) ||
    release_fail "Microsoft's WebView2 SDK is not restored as the project pins it (above): run scripts/setup.sh"
  deb="$stage/deb"
  mkdir -p "$deb/DEBIAN" "$stage/windows"

  DESTDIR="$deb" cmake --install "$build" --prefix /usr --strip >/dev/null

  # dpkg-shlibdeps and dpkg-gencontrol read the package's description from debian/ beside them.
  work=$(mktemp -d)
  mkdir "$work/debian"
  cp "$build/packaging/control" "$work/debian/control"
  cp "$release_root/shell/packaging/linux/changelog" "$work/debian/changelog"
  if ! (cd "$work" && dpkg-shlibdeps -e"$deb/usr/bin/$name" && dpkg-gencontrol -p"$name" -P"$deb") >"$work/log" 2>&1; then
    cat "$work/log" >&2
    rm -rf "$work"
    release_fail "the package's control data could not be made"
  fi
  rm -rf "$work"
  (cd "$deb" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$deb/DEBIAN/md5sums"

  cp "$exe" "$stage/windows/$name.exe"
  cp "$release_root/shell/icons/icon.ico" "$stage/windows/icon.ico"
  # (NuGet unpacks them with the owner's execute bit; neither is a program to run.)
  install -m 0644 "$webview2/build/native/x64/WebView2Loader.dll" "$stage/windows/$webview2_loader"
  install -m 0644 "$webview2/LICENSE.txt" "$stage/windows/$webview2_notice"
}

# Debian's modes (programs 755, other files 644, folders 755) and the release's time on
# everything staged.
release_normalise() {
  local tree=$1
  find "$tree" -type d -exec chmod 0755 {} +
  find "$tree" -type f -perm -u=x -exec chmod 0755 {} +
  find "$tree" -type f ! -perm -u=x -exec chmod 0644 {} +
  find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

release_pack() {
  local stage=$1 out=$2
  [ -d "$stage/deb/DEBIAN" ] && [ -f "$stage/windows/$name.exe" ] && [ -f "$stage/windows/$webview2_loader" ] &&
    [ -f "$stage/windows/$webview2_notice" ] || release_fail "$stage holds no staged release"
  mkdir -p "$out"
  release_normalise "$stage/deb"
  release_normalise "$stage/windows"

  # One compressor thread: the blocks a threaded xz writes depend on how many there are.
  dpkg-deb --root-owner-group -Zxz --threads-max=1 --build "$stage/deb" "$out/${name}_${version}_amd64.deb" >/dev/null

  local scratch
  scratch=$(mktemp -d)
  /usr/bin/python3 "$release_root/tools/extract_version_block.py" "$stage/windows/$name.exe" "$scratch/version-block.bin"
  if ! makensis -V2 -INPUTCHARSET UTF8 -WX \
      -DNAME="$name" -DVERSION="$version" -DIDENTIFIER="$identifier" \
      -DEXE="$stage/windows/$name.exe" -DVERSION_BLOCK="$scratch/version-block.bin" \
      -DICON="$stage/windows/icon.ico" -DOUTFILE="$out/${name}-${version}-setup-x64.exe" \
      -DWEBVIEW2_LOADER="$stage/windows/$webview2_loader" -DWEBVIEW2_NOTICE="$stage/windows/$webview2_notice" \
      "$release_root/shell/packaging/windows/installer.nsi"; then
    rm -rf "$scratch"
    release_fail "makensis failed"
  fi
  rm -rf "$scratch"
  # Published beside the installer as Microsoft's package has them (never signed: the loader
  # carries Microsoft's own signature).
  cp "$stage/windows/$webview2_loader" "$stage/windows/$webview2_notice" "$out/"
}

# Signing, when the maintainer names a code-signing certificate (README: "A signed release"):
#   BRAMBLETON_SIGNING_CERTIFICATE  a PKCS#12 file with the certificate, its chain and its key
#   BRAMBLETON_SIGNING_PASSWORD     its password
#   BRAMBLETON_TIMESTAMP_URL        an RFC 3161 time-stamping service (optional)
# None of these set: nothing is signed. The password leaves the environment before any program is
# started (release_take_password, first thing), so that none of them gets it, and reaches the
# tools that need it through a pipe: never on a command line, in a file, a log or a message.
signing_certificate=""
signing_timestamp_url=""

release_take_password() {
  local traced=${-//[^x]/}
  set +x
  signing_password_given=${BRAMBLETON_SIGNING_PASSWORD+yes}
  signing_password=${BRAMBLETON_SIGNING_PASSWORD:-}
  unset BRAMBLETON_SIGNING_PASSWORD
  if [ -n "$traced" ]; then set -x; fi
}

# The certificate's path is taken from FOLDER, the caller's.
release_signing_begin() {
  local folder=$1
  signing_certificate=${BRAMBLETON_SIGNING_CERTIFICATE:-}
  signing_timestamp_url=${BRAMBLETON_TIMESTAMP_URL:-}
  if [ -z "$signing_certificate" ]; then
    [ -z "$signing_password_given" ] || release_fail "BRAMBLETON_SIGNING_PASSWORD is set but BRAMBLETON_SIGNING_CERTIFICATE is not: name the certificate to sign with"
    [ -z "$signing_timestamp_url" ] || release_fail "BRAMBLETON_TIMESTAMP_URL is set but BRAMBLETON_SIGNING_CERTIFICATE is not: name the certificate to sign with"
    return 0
  fi
  [ -n "$signing_password_given" ] || release_fail "BRAMBLETON_SIGNING_CERTIFICATE is set but BRAMBLETON_SIGNING_PASSWORD is not: give the certificate's password (empty if it has none)"
  signing_certificate=$(cd "$folder" && realpath -m -- "$signing_certificate")
  [ -f "$signing_certificate" ] && [ -r "$signing_certificate" ] ||
    release_fail "the signing certificate $signing_certificate cannot be read"
  # Checked before anything is built: a wrong password ends the release at once. (OpenSSL 3
  # reads certificates exported with older ciphers only with its legacy provider.)
  if ! release_with_password openssl pkcs12 -in "$signing_certificate" -noout -passin fd:3 >/dev/null 2>&1 &&
     ! release_with_password openssl pkcs12 -legacy -in "$signing_certificate" -noout -passin fd:3 >/dev/null 2>&1; then
    release_fail "the signing certificate $signing_certificate does not open with the password in BRAMBLETON_SIGNING_PASSWORD (a wrong password, or not a PKCS#12 file)"
  fi
}

release_signing() { [ -n "$signing_certificate" ]; }

# Runs a command with the password readable on its file descriptor 3, a pipe.
release_with_password() {
  local traced=${-//[^x]/} status=0
  set +x
  "$@" 3< <(printf '%s' "$signing_password") || status=$?
  if [ -n "$traced" ]; then set -x; fi
  return "$status"
}

# Signs a Windows program or installer in place, Authenticode with SHA-256, time-stamped when a
# service is named. The file is replaced only once it is signed whole. osslsigncode recomputes
# the image's checksum over the signed file. Only the project's own files are signed
# (scripts/package.sh: the program and the installer); Microsoft's loader keeps Microsoft's
# signature, byte for byte.
release_sign() {
  local file=$1 description=$2
  local signed="$file.signed" log="$file.signing.log"
  local args=(sign -pkcs12 "$signing_certificate" -readpass /dev/fd/3 -h sha256 -n "$description"
              -in "$file" -out "$signed")
  if [ -n "$signing_timestamp_url" ]; then args+=(-ts "$signing_timestamp_url"); fi
  rm -f "$signed"
  if ! release_with_password osslsigncode "${args[@]}" >"$log" 2>&1 || [ ! -s "$signed" ]; then
    cat "$log" >&2
    rm -f "$signed" "$log"
    release_fail "signing $(basename "$file") failed (osslsigncode's report above)"
  fi
  rm -f "$log"
  mv -f "$signed" "$file"
}

# Puts the files of OUT into DIST, each whole (written beside its place, then renamed), and
# SHA256SUMS last: a SHA256SUMS in DIST always describes the files beside it. Other files in DIST
# are left as they are.
release_publish() {
  local out=$1 dist=$2 file
  mkdir -p "$dist"
  local sums
  sums=$(cd "$out" && sha256sum -- *)
  printf '%s\n' "$sums" >"$out/SHA256SUMS"
  rm -f "$dist/SHA256SUMS"
  for file in "$out"/*; do
    file=$(basename "$file")
    [ "$file" = SHA256SUMS ] && continue
    release_put "$out/$file" "$dist/$file"
  done
  release_put "$out/SHA256SUMS" "$dist/SHA256SUMS"
}

release_put() {
  local partial
  partial="$(dirname "$2")/.$(basename "$2").partial"
  if ! cp "$1" "$partial" || ! mv -f "$partial" "$2"; then
    rm -f "$partial"
    release_fail "$2 could not be written"
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  release_settings
  release_epoch
  release_environment
  case "${1:-} $#" in
    "stage 2") release_stage "$(realpath -m "$2")" ;;
    "pack 3") release_pack "$(realpath -m "$2")" "$(realpath -m "$3")" ;;
    *) echo "usage: bash tools/release.sh stage STAGE | pack STAGE OUT" >&2; exit 2 ;;
  esac
fi
