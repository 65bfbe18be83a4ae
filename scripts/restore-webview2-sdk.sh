#!/usr/bin/env bash
# Restores Microsoft's WebView2 SDK (NuGet package Microsoft.Web.WebView2) for the Windows build,
# at the version shell/windows-sdk/webview2-sdk.csproj pins, in locked mode, then checks that the
# package is byte for byte the one the project expects (its SHA-512 in
# shell/windows-sdk/microsoft.web.webview2.nupkg.sha512) and that the files the build takes from
# it are the package's own. Prints the package's folder.
#
# The package goes where NuGet keeps packages: $NUGET_PACKAGES, else ~/.nuget/packages.
# BRAMBLETON_NUGET_SOURCE names another package source (a folder), for the set-up's own test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sdk="$root/shell/windows-sdk"

if ! command -v dotnet >/dev/null; then
  cat >&2 <<'TEXT'
The Windows build needs the .NET SDK (the `dotnet` command) to restore Microsoft's WebView2 SDK
from NuGet, and it is not installed. Install the .NET SDK 8 or later (Microsoft's packages for
Debian: https://learn.microsoft.com/dotnet/core/install/linux-debian), then run scripts/setup.sh again.
TEXT
  exit 1
fi

version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\[\([0-9.]*\)\]".*/\1/p' "$sdk/webview2-sdk.csproj")
[ -n "$version" ] || { echo "no pinned Microsoft.Web.WebView2 version in $sdk/webview2-sdk.csproj" >&2; exit 1; }
packages="${NUGET_PACKAGES:-$HOME/.nuget/packages}"
package="$packages/microsoft.web.webview2/$version"

# Restored from a copy of the project, so that nothing of the restore lands in the checkout.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$sdk/webview2-sdk.csproj" "$sdk/packages.lock.json" "$work/"
restore=(dotnet restore "$work/webview2-sdk.csproj" --locked-mode --packages "$packages" --nologo -v quiet)
[ -z "${BRAMBLETON_NUGET_SOURCE:-}" ] || restore+=(--source "$BRAMBLETON_NUGET_SOURCE")
if ! DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 "${restore[@]}" >&2; then
  echo "restoring Microsoft.Web.WebView2 $version failed (see above)" >&2
  exit 1
fi

nupkg="$package/microsoft.web.webview2.$version.nupkg"
expected=$(cut -d' ' -f1 "$sdk/microsoft.web.webview2.nupkg.sha512")
actual=$(sha512sum "$nupkg" 2>/dev/null | cut -d' ' -f1 || true)
if [ "$actual" != "$expected" ]; then
  echo "Microsoft.Web.WebView2 $version in $package is not the package the project expects:" >&2
  echo "  its .nupkg has SHA-512 ${actual:-(no .nupkg)}, expected $expected" >&2
  echo "  remove $package and run scripts/setup.sh again" >&2
  exit 1
fi
# The unpacked files the build reads must be the package's own too.
python3 - "$nupkg" "$package" <<'PY'
import sys, zipfile, pathlib
nupkg, folder = sys.argv[1], pathlib.Path(sys.argv[2])
wanted = ("build/native/include/", "build/native/x64/")
with zipfile.ZipFile(nupkg) as package:
    for name in package.namelist():
        if not name.startswith(wanted) or name.endswith("/"):
            continue
        unpacked = folder / name
        if not unpacked.is_file() or unpacked.read_bytes() != package.read(name):
            sys.exit(f"{unpacked} differs from the package's {name}: remove {folder} and run scripts/setup.sh again")
PY
echo "$package"
