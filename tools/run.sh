#!/usr/bin/env bash
# Builds Palvo, starts the development server (when it exists) and opens the client with
# a profile of its own under the build folder. Extra arguments go to the client, e.g.
#   tools/run.sh --profile=work2
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PALVO_BUILD_DIR:-$here/build}
bash "$here/tools/setup.sh"
bash "$here/tools/build.sh"

run_dir="$build/run"
mkdir -p "$run_dir"
server_pid=""
stop_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

if [ -f "$here/server/src/main.js" ]; then
  mkdir -p "$run_dir/server-data"
  log="$run_dir/server.log"
  : > "$log"
  node "$here/server/src/main.js" --dev --host 127.0.0.1 --port 3000 --data "$run_dir/server-data" >"$log" 2>&1 &
  server_pid=$!
  echo "run: waiting for the development server (log: $log)"
  for _ in $(seq 1 150); do
    if grep -q "listening on" "$log"; then
      break
    fi
    if ! kill -0 "$server_pid" 2>/dev/null; then
      echo "run: the development server stopped:" >&2
      cat "$log" >&2
      exit 1
    fi
    sleep 0.2
  done
  grep -q "listening on" "$log" || { echo "run: the server did not start in time" >&2; exit 1; }
  grep -m1 "listening on" "$log"
fi

# An isolated profile: preferences, caches and documents stay under the build folder.
profile="$run_dir/profile"
mkdir -p "$profile/config" "$profile/data" "$profile/cache" "$profile/runtime"
chmod 700 "$profile/runtime"
status=0
HOME="$profile" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
  XDG_CACHE_HOME="$profile/cache" XDG_RUNTIME_DIR="$profile/runtime" \
  "$build/bin/Palvo" "$@" || status=$?
exit $status
