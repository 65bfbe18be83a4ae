#!/usr/bin/env bash
# Restores Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2) for the Windows build,
# at the version shell/windows-sdk/webview2-sdk.csproj pins, in locked mode, then checks that the
# package is byte for byte the one the project expects (its SHA-512 in
# shell/windows-sdk/microsoft.web.webview2.nupkg.sha512) and that the files the build and the
# release take from it are the package's own. Prints the package's folder.
#
#   bash scripts/restore-webview2-sdk.sh               restores (dotnet), checks, prints the folder
#   bash scripts/restore-webview2-sdk.sh --no-restore  only checks the package already restored
#                                                      (no dotnet: what the release step runs)
#
# The package goes where NuGet keeps packages: $NUGET_PACKAGES, else ~/.nuget/packages.
# BRAMBLETON_NUGET_SOURCE names another package source (a folder), for the set-up's own test.
# A package that fails a check is never reported as restored; one that this run put there is
# taken out of the packages folder again, so that nothing there looks restored.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sdk="$root/shell/windows-sdk"

restore=yes
case "${1:-} $#" in
  " 0") ;;
  "--no-restore 1") restore="" ;;
  *) echo "usage: bash scripts/restore-webview2-sdk.sh [--no-restore]" >&2; exit 2 ;;
esac

if [ -n "$restore" ] && ! command -v dotnet >/dev/null; then
  cat >&2 <<'TEXT'
The Windows build needs the .NET SDK (the `dotnet` command) to restore Microsoft's WebView2 SDK
from NuGet, and it is not installed. Install the .NET SDK 10 or later (Microsoft's packages for
Debian: https://learn.microsoft.com/dotnet/core/install/linux-debian), then run scripts/setup.sh again.
TEXT
  exit 1
fi

version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\[\([0-9.]*\)\]".*/\1/p' "$sdk/webview2-sdk.csproj")
[ -n "$version" ] || { echo "no pinned Microsoft.Web.WebView2 version in $sdk/webview2-sdk.csproj" >&2; exit 1; }
packages="${NUGET_PACKAGES:-$HOME/.nuget/packages}"
package="$packages/microsoft.web.webview2/$version"
nupkg="$package/microsoft.web.webview2.$version.nupkg"
expected=$(cut -d' ' -f1 "$sdk/microsoft.web.webview2.nupkg.sha512")
source_name=${BRAMBLETON_NUGET_SOURCE:-the NuGet sources configured}

# What this run restored and what failed a check does not stay behind.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
restored_here=""
[ -n "$restore" ] && [ ! -e "$package" ] && restored_here=yes
fail() {
  printf '%s\n' "$@" >&2
  if [ -n "$restored_here" ]; then
    rm -rf "$package"
    rmdir "$packages/microsoft.web.webview2" 2>/dev/null || true
    echo "  (the package this run restored was taken out of $packages again)" >&2
  else
    echo "  remove $package and run scripts/setup.sh again" >&2
  fi
  exit 1
}

if [ -n "$restore" ]; then
  # Restored from a copy of the project, so that nothing of the restore lands in the checkout.
  cp "$sdk/webview2-sdk.csproj" "$sdk/packages.lock.json" "$work/"
  command=(dotnet restore "$work/webview2-sdk.csproj" --locked-mode --packages "$packages" --nologo -v quiet)
  [ -z "${BRAMBLETON_NUGET_SOURCE:-}" ] || command+=(--source "$BRAMBLETON_NUGET_SOURCE")
  if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 "${command[@]}" >&2; then
    actual=$(sha512sum "$nupkg" 2>/dev/null | cut -d' ' -f1 || true)
    if [ -n "$actual" ] && [ "$actual" != "$expected" ]; then
      fail "Microsoft.Web.WebView2 $version from $source_name is not the package the project expects:" \
           "  its .nupkg has SHA-512 $actual, expected $expected"
    fi
    fail "restoring Microsoft.Web.WebView2 $version from $source_name failed (see above)"
  fi
fi

actual=$(sha512sum "$nupkg" 2>/dev/null | cut -d' ' -f1 || true)
if [ "$actual" != "$expected" ]; then
  fail "Microsoft.Web.WebView2 $version in $package is not the package the project expects:" \
       "  its .nupkg has SHA-512 ${actual:-(no .nupkg)}, expected $expected"
fi
# The unpacked files the build and the release read must be the package's own too.
if ! python3 - "$nupkg" "$package" <<'PY'
import sys, zipfile, pathlib
nupkg, folder = sys.argv[1], pathlib.Path(sys.argv[2])
wanted = ("build/native/include/", "build/native/x64/", "LICENSE.txt")
with zipfile.ZipFile(nupkg) as package:
    for name in package.namelist():
        if not name.startswith(wanted) or name.endswith("/"):
            continue
        unpacked = folder / name
        if not unpacked.is_file() or unpacked.read_bytes() != package.read(name):
            sys.exit(f"{unpacked} differs from the package's {name}")
PY
then
  fail "Microsoft.Web.WebView2 $version in $package is not the package the project expects (above)"
fi
echo "$package"
