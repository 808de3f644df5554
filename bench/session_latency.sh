#!/usr/bin/env bash
# Key latency through a whole session: the session client types single
# characters into `cat` running in a session host (80x24) and times each
# from sending the key until an update shows its echo where the cursor was;
# the road is client -> host -> pseudo-terminal -> echo -> terminal ->
# screen update -> client. Goal: p50 below 1 ms.
# usage: bash bench/session_latency.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# KEYS=N changes the number of keys (default 1000).
set -euo pipefail
source "$(dirname "$0")/lib/private_folders.sh"

build=${1:?usage: bash bench/session_latency.sh BUILD_DIR}
build=$(cd "$build" && pwd)
keys=${KEYS:-1000}

if ! built=$(cmake --build "$build" --target marlinth-session session_client 2>&1); then
  echo "$built" >&2
  exit 1
fi
host="$build/src/session/marlinth-session"
client="$build/bench/session_client/session-client"

sandbox=$(mktemp -d /tmp/mrn-lat-XXXXXX)
host_pid=""
cleanup() {
  [[ -n "$host_pid" ]] && kill "$host_pid" 2>/dev/null || true
  rm -rf "$sandbox"
}
trap cleanup EXIT

use_private_folders "$sandbox"

id=00000000000000a1
exec 3< <("$host" serve --id "$id" --rows 24 --cols 80 -- /bin/cat)
host_pid=$!
read -r -t 30 line <&3 && [[ "$line" == ready ]] || { echo "the session host did not start" >&2; exit 1; }

echo "== key latency: $keys keys typed into cat in a session, key sent to echo on the client's screen"
result=$("$client" latency --session "$id" --keys "$keys" --timeout-s 300)
echo "$result" | tr ' ' '\n' | sed 's/=/ /' | awk '{ printf "%-8s %s\n", $1, $2 }'
awk -v r="$result" 'BEGIN {
  split(r, f, /[ =]/); for (i = 1; i < length(f); i += 2) v[f[i]] = f[i + 1]
  printf "p50 %s ms (goal < 1 ms): %s\n", v["p50_ms"], (v["p50_ms"] + 0 < 1 ? "met" : "missed")
}'
