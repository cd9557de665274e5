#!/usr/bin/env bash
# Builds and runs every test: the C++ suites through ctest and the development
# server's suites through node's test runner.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PALVO_BUILD_DIR:-$here/build}
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh"
status=0
(cd "$build" && ctest --output-on-failure --parallel "${PALVO_JOBS:-$(nproc)}" --timeout 600) || status=1
if [ -d "$here/server/test" ]; then
  (cd "$here/server" && node --test --test-concurrency=4 test/) || status=1
fi
exit $status
