#!/usr/bin/env bash
# Installs every Debian and npm package that the build, the tests and the demo need.
# Quick when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libgtk-3-dev
  libxcb1-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libicu-dev libasio-dev libpulse-dev
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine wine64 osslsigncode
  clang-19 libclang-rt-19-dev llvm-19  # the fuzz targets: Debian's first clang with std::expected
  xvfb openbox metacity x11-utils xdotool imagemagick openssl xdg-utils
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils wmctrl
  pulseaudio pulseaudio-utils
  chromium
)

# Node.js may come from another source than Debian, with its own npm: only add Debian's when
# there is none.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules/playwright-core ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  echo "[setup] installing npm packages"
  npm ci --no-audit --no-fund --loglevel=error
fi
