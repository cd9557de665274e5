#!/usr/bin/env bash
# Installs what building, running and testing Palvo needs, when it is missing:
# Debian packages and the npm packages of the development server and test fixtures.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake ninja-build pkg-config git lld
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-multimedia-dev qt6-positioning-dev qt6-svg-dev
  qt6-image-formats-plugins libqt6svg6 qt6-qpa-plugins
  qcoro-qt6-dev libgl-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice libnice-dev
  gstreamer1.0-libav
  libqrencode-dev libphonenumber-dev protobuf-compiler libprotobuf-dev
  xvfb xauth fonts-noto-core fonts-noto-color-emoji
  sox
  libx11-dev libxdamage-dev libxtst-dev
)
# Node 20 and npm: Debian's packages only where the machine has no node of its own
# (a node installed another way already brings its npm, which Debian's npm conflicts with).
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages, from the lock files, only when they changed.
for dir in $(cd "$here" && git ls-files '*package-lock.json' 2>/dev/null | xargs -r -n1 dirname; \
             [ -d "$here/.git" ] || find . -name package-lock.json -not -path '*/node_modules/*' -printf '%h\n'); do
  pkg="$here/$dir"
  stamp="$pkg/node_modules/.palvo-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$pkg/package-lock.json" "$stamp"; then
    echo "setup: npm ci in $dir"
    (cd "$pkg" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$pkg/package-lock.json" "$stamp"
  fi
done
