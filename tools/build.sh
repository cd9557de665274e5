#!/usr/bin/env bash
# Configures and builds everything into build/ (or $PALVO_BUILD_DIR); $PALVO_TARGET, when
# set, builds only that target (tools/test.sh: palvo_checks, the suites and what they run).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PALVO_BUILD_DIR:-$here/build}
type=${PALVO_BUILD_TYPE:-Debug}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
fi
cmake --build "$build" --parallel "${PALVO_JOBS:-$(nproc)}" ${PALVO_TARGET:+--target "$PALVO_TARGET"}
