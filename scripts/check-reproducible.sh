#!/usr/bin/env bash
# Checks that the release files are reproducible, as someone who wants to trust them would: two
# clean clones of the last commit, in folders of other names and depths, each built from nothing
# (compilers included) into its unsigned release files by scripts/package.sh, one after the
# other, the second on a clock three days ahead and with another umask, time zone, locale, user
# name and home (and Microsoft's WebView2 SDK restored in that home). Then the .deb, the
# installer, Microsoft's loader and its licence, SHA256SUMS and the Windows program of both are
# compared byte for byte; for a file that differs, tools/compare_release.py names the first part
# of it that differs. Takes two whole builds (a few minutes each); the clones are kept for a look
# when the files differ. Uncommitted changes are not part of the check.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "note: this checks the last commit, $commit; the uncommitted changes are not in it" >&2
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/brambleton-reproducible-XXXXXX")
keep=""
trap '[ -n "$keep" ] || rm -rf "$work"' EXIT
first="$work/one/brambleton"
second="$work/the-second-clone/lies/deeper/b"
home="$work/another-home"
mkdir -p "$home"

# The commit as a fresh clone has it: the tracked files, nothing built.
clone() {
  git init -q "$1"
  git -C "$1" fetch -q --no-tags "$root" "$commit"
  git -C "$1" checkout -q --detach FETCH_HEAD
}

# The release files of the clone in $1, built with the rest of the arguments put before the
# build's command; its output goes to a log beside the clone, shown when the build fails.
build() {
  local dir=$1 log="$1.log"
  shift
  echo "== building $dir (log: $log)"
  local began=$SECONDS
  if ! (cd "$dir" && env -u SOURCE_DATE_EPOCH -u BRAMBLETON_BUILD_DIR -u BRAMBLETON_WINDOWS_EXE -u BRAMBLETON_DIST_DIR \
        -u BRAMBLETON_SIGNING_CERTIFICATE -u BRAMBLETON_SIGNING_PASSWORD -u BRAMBLETON_TIMESTAMP_URL \
        "$@" bash -c 'umask "$1" && echo "clock: $(date -u)" && exec bash scripts/package.sh' build "$mask") >"$log" 2>&1; then
    tail -n 40 "$log"
    keep=yes
    echo "the build in $dir failed; the clones stay in $work" >&2
    exit 1
  fi
  echo "   built in $((SECONDS - began)) s, $(head -n 1 "$log")"
}

clone "$first"
clone "$second"
# Microsoft's WebView2 SDK: the first build reads it where the caller's set-up restored it; the
# second, with a home of its own, from a packages folder in that home, restored there anew from a
# copy of the same pinned package (and checked again), on the true clock.
pinned=$(bash scripts/restore-webview2-sdk.sh --no-restore)
mkdir -p "$work/nuget-source"
cp "$pinned"/microsoft.web.webview2.*.nupkg "$work/nuget-source/"
(cd "$second" && env -u NUGET_PACKAGES HOME="$home" BRAMBLETON_NUGET_SOURCE="$work/nuget-source" \
  bash scripts/restore-webview2-sdk.sh) >"$second.restore.log" 2>&1 ||
  { tail -n 20 "$second.restore.log"; keep=yes; echo "restoring the WebView2 SDK for the second clone failed; the clones stay in $work" >&2; exit 1; }
mask=0022 build "$first"
# libfaketime moves the clock only: what stat() reports is the file's real time (NO_FAKE_STAT).
# Under it Debian's dpkg-source cannot set a file's time to now, so the Windows build's copy of
# brotli's source is fetched and unpacked first, on the true clock (a build of no target; in the
# second clone's home, where its configuration then looks for the WebView2 SDK).
(cd "$second" && env -u NUGET_PACKAGES HOME="$home" bash scripts/build-windows.sh --target help) >"$second.fetch.log" 2>&1 ||
  { tail -n 20 "$second.fetch.log"; keep=yes; echo "fetching brotli's source failed; the clones stay in $work" >&2; exit 1; }
mask=0002 build "$second" -u NUGET_PACKAGES HOME="$home" USER=packager LOGNAME=packager TZ=Pacific/Chatham LC_ALL=C LANG=C \
  NO_FAKE_STAT=1 faketime -m -f +3d

echo "== comparing"
if /usr/bin/python3 tools/compare_release.py "$first/dist" "$second/dist" \
    "$first/build-windows/brambleton.exe" "$second/build-windows/brambleton.exe"; then
  echo "reproducible: the release files of $commit are the same bytes from both clones"
else
  keep=yes
  echo "NOT reproducible: the release files of $commit differ between the clones (kept in $work)" >&2
  exit 1
fi
