#!/usr/bin/env bash
# Configures and builds everything into build/ (or $PALVO_BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PALVO_BUILD_DIR:-$here/build}
type=${PALVO_BUILD_TYPE:-Debug}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
fi
cmake --build "$build" --parallel "${PALVO_JOBS:-$(nproc)}"
