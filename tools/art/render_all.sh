#!/usr/bin/env bash
# Regenerates assets/palvo/*.png from the SVG art here (needs a configured build/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${PALVO_BUILD_DIR:-$root/build}
cmake --build "$build" --target palvo_render_art >/dev/null
tool=$build/tests/bin/palvo_render_art
mkdir -p "$root/assets/palvo"
"$tool" "$here/palvo_logo_round.svg" "$root/assets/palvo/palvo_logo_round.png" 600
"$tool" "$here/palvo_logo_round.svg" "$root/assets/palvo/app_icon.png" 256
"$tool" "$here/welcome_doodle.svg" "$root/assets/palvo/welcome_doodle.png" 580
"$tool" "$here/chat_wallpaper.svg" "$root/assets/palvo/chat_wallpaper.png" 800
