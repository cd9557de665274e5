#!/usr/bin/env bash
# Builds and runs every test: the C++ suites through ctest and the development
# server's suites through node's test runner.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PALVO_BUILD_DIR:-$here/build}
status=0
# Labels go through i18n::tr. Inside a QObject a bare tr() binds to QObject::tr and the
# label silently stays English, so no bare tr( may appear in the app's sources (the
# translation module itself defines i18n::tr).
bare_tr=$(grep -rnP --include='*.cpp' --include='*.h' '(?<![A-Za-z0-9_])(?<!i18n::)tr\s*\(' "$here/app" \
  | grep -vE "^$here/app/core/i18n\.(h|cpp):" || true)
if [ -n "$bare_tr" ]; then
  echo "A bare tr( in the app's sources (write i18n::tr):" >&2
  echo "$bare_tr" >&2
  status=1
fi
bash "$here/tools/setup.sh"
# Only what ctest runs (the palvo_checks target): the screenshot and benchmark programs are
# left to tools/build.sh, which builds everything. A build folder this command creates gets
# line tables alone for debug information (lighter to compile and link than full
# information, and still enough for a failing suite's backtrace); an existing one keeps
# its settings.
PALVO_TARGET=palvo_checks bash "$here/tools/build.sh" -DPALVO_DEBUG_INFO=lines
(cd "$build" && ctest --output-on-failure --parallel "${PALVO_JOBS:-$(nproc)}" --timeout 600) || status=1
if [ -d "$here/server/test" ]; then
  (cd "$here/server" && node --test --test-concurrency=4 test/) || status=1
fi
exit $status
