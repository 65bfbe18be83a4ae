#!/usr/bin/env bash
# Installs everything that building, running and testing brambleton needs on a fresh Debian 12 machine.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # native build
  build-essential cmake pkg-config python3
  libgtk-3-dev libwebkit2gtk-4.1-dev libepoxy-dev libbrotli-dev nlohmann-json3-dev libpng-dev libatk-bridge2.0-dev
  libgtest-dev clang libclang-rt-dev
  # page tests and end-to-end tests
  chromium fonts-noto-color-emoji fonts-nanum fonts-nanum-extra
  webkit2gtk-driver xvfb xauth xdotool x11-utils python3-xlib
  # the app as a screen reader sees it: a session bus, the accessibility registry and its client
  dbus-daemon at-spi2-core gir1.2-atspi-2.0 python3-gi
  # what a screen reader says: Orca, its Python bindings, a window manager, Korean locale data
  orca python3-pyatspi openbox locales
  # benchmarks (the screen watcher)
  libx11-dev libxext-dev libxdamage-dev
  # generators (fonts, icons)
  fonttools python3-brotli librsvg2-bin imagemagick icnsutils
  # the Windows executable: cross toolchain, Debian's source packages for the target's libraries,
  # and the checks on the image and under Wine
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 dpkg-dev wine wine64 python3-pefile
  # release packages: the .deb and its checks, the Windows installer, signing, and the check that
  # a release packed at another time gives the same bytes (and what the signing step starts)
  file lintian desktop-file-utils appstream nsis osslsigncode openssl faketime strace
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js may come from elsewhere with npm inside it; Debian's packages only when there is none.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
if ((${#missing[@]})); then
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Windows build compiles brotli's decoder from Debian's source package, which apt fetches only
# with a deb-src entry for the same archive as the binary packages.
add_source_entries() {
  local list=/etc/apt/sources.list.d/debian.sources target=/etc/apt/sources.list.d/brambleton-deb-src.sources
  [ -f "$target" ] && return 1
  if [ -f "$list" ]; then
    grep -q '^Types:.*deb-src' "$list" && return 1
    sed 's/^Types: deb$/Types: deb-src/' "$list" | $sudo tee "$target" >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -q '^deb-src ' /etc/apt/sources.list && return 1
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/brambleton-deb-src.list >/dev/null
  else
    return 1
  fi
}
if add_source_entries; then $sudo apt-get update -q; fi

npm ci --no-audit --no-fund --loglevel=error
# Microsoft's WebView2 SDK for the Windows build, from NuGet, checked byte for byte. It takes the
# .NET SDK, which Debian does not package: without it, the rest of the set-up stands, and the test
# command leaves out (and names) the suites that need the WebView2 SDK.
if command -v dotnet >/dev/null; then
  bash scripts/restore-webview2-sdk.sh >/dev/null
  echo "== set-up done in $SECONDS s"
else
  echo "== set-up done in $SECONDS s, but for Microsoft's WebView2 SDK: it is restored with the .NET SDK (the"
  echo "   dotnet command, 10 or later), which is not installed. The Windows build and the windows and package"
  echo "   suites need it: install it from Microsoft's packages for Debian,"
  echo "   https://learn.microsoft.com/dotnet/core/install/linux-debian, then run bash scripts/setup.sh again."
fi
