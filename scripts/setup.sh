#!/usr/bin/env bash
# Installs everything that building, running and testing brambleton needs on a fresh Debian 12 machine.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # native build
  build-essential cmake pkg-config python3
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libpng-dev
  libgtest-dev clang libclang-rt-dev
  # page tests and end-to-end tests
  chromium fonts-noto-color-emoji fonts-nanum fonts-nanum-extra
  webkit2gtk-driver xvfb xauth xdotool x11-utils python3-xlib
  # benchmarks (the screen watcher)
  libx11-dev libxext-dev libxdamage-dev
  # generators (fonts, icons)
  fonttools python3-brotli librsvg2-bin imagemagick icnsutils
  # release packages: the .deb and its checks, the Windows installer and its test under Wine
  dpkg-dev file lintian desktop-file-utils appstream nsis
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 wine wine64 python3-pefile
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js may come from elsewhere with npm inside it; Debian's packages only when there is none.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

npm ci --no-audit --no-fund --loglevel=error
