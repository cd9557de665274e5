#!/usr/bin/env bash
# Builds Palvo, starts the development server on 127.0.0.1:3000 (unless one already runs
# there) and opens the client with a profile folder of its own under the build folder,
# its server address set to that server. The server's log, one-time codes included, is
# shown in this terminal. Arguments go to the client, e.g.
#   tools/run.sh                    # first client
#   tools/run.sh --profile=bob      # a second client (second terminal), same server
# and one option is the script's own:
#   tools/run.sh --server=http://192.168.1.7:3000   # use that server, start none here
#
# The program is built optimised with debug information (RelWithDebInfo) in a folder of
# its own, build-run/ (or $PALVO_RUN_BUILD_DIR), without the test suites; the tests keep
# their Debug build in build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${PALVO_RUN_BUILD_DIR:-$here/build-run}
local_url="http://127.0.0.1:3000"

server_url=""
client_args=()
for arg in "$@"; do
  case "$arg" in
    --server=*) server_url="${arg#--server=}" ;;
    *) client_args+=("$arg") ;;
  esac
done

bash "$here/tools/setup.sh"
PALVO_BUILD_DIR="$build" PALVO_BUILD_TYPE=RelWithDebInfo bash "$here/tools/build.sh" -DPALVO_BUILD_TESTS=OFF

run_dir="$build/run"
mkdir -p "$run_dir"
server_pid=""
tail_pid=""
stop_server() {
  if [ -n "$tail_pid" ]; then
    kill "$tail_pid" 2>/dev/null || true
  fi
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT

# Our server answers "/ping" with 401 and an "error" key.
ours_at() {
  node -e '
    fetch(process.argv[1] + "/ping", { signal: AbortSignal.timeout(1500) })
      .then(async r => process.exit(r.status === 401 && (await r.text()).includes("\"error\"") ? 0 : 1))
      .catch(() => process.exit(1));' "$1"
}

if [ -z "$server_url" ]; then
  server_url="$local_url"
  log="$run_dir/server.log"
  if ours_at "$local_url"; then
    echo "run: using the development server already running at $local_url (its log: $log)"
  elif [ -f "$here/server/src/main.js" ]; then
    mkdir -p "$run_dir/server-data"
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
    # The one-time codes appear here as they are issued.
    tail -n +1 -f "$log" &
    tail_pid=$!
  fi
fi

# An isolated profile: preferences, caches and documents stay under the build folder.
# Every client started by this script shares it (the preferences keep each --profile's
# sign-in apart), so two clients can chat with each other.
profile="$run_dir/profile"
mkdir -p "$profile/config" "$profile/data" "$profile/cache" "$profile/runtime"
chmod 700 "$profile/runtime"

# The client reads "server_url" from its preferences file at start. The file lies under
# the organisation's folder, which the build names (PALVO_COMPANY).
company=$(sed -n 's/^PALVO_COMPANY:STRING=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
prefs_file="$profile/data/${company:-Palvo Labs}/Palvo/preferences.json"
mkdir -p "$(dirname "$prefs_file")"
node -e '
  const fs = require("fs");
  const [file, url] = process.argv.slice(1);
  let prefs = {};
  try { prefs = JSON.parse(fs.readFileSync(file, "utf8")); } catch (e) { if (e.code !== "ENOENT") throw e; }
  if (prefs.server_url === url) process.exit(0);
  prefs.server_url = url;
  fs.writeFileSync(file + ".run-tmp", JSON.stringify(prefs, null, 2));
  fs.renameSync(file + ".run-tmp", file);' "$prefs_file" "$server_url"
echo "run: the client uses $server_url (profile folder: $profile)"

status=0
HOME="$profile" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
  XDG_CACHE_HOME="$profile/cache" XDG_RUNTIME_DIR="$profile/runtime" \
  "$build/bin/Palvo" "${client_args[@]+"${client_args[@]}"}" || status=$?
exit $status
