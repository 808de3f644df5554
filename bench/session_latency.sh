#!/usr/bin/env bash
# Key latency through a whole session: the session client types single
# characters into `cat` running in a session host (80x24) and times each
# from sending the key until an update shows its echo where the cursor was;
# the road is client -> host -> pseudo-terminal -> echo -> terminal ->
# screen update -> client. Goal: p50 below 1 ms.
# The same run also times hosts started with MARLINTH_LATENCY_LOG (their
# files in the sandbox) so that both kinds see the same load: four hosts,
# two of each, each typed into once (a client's measurement starts on a
# fresh line), in the order off, on, off, on. Goal: the logging hosts' p50
# at most 1.1x the plain hosts'.
# usage: bash bench/session_latency.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# KEYS=N changes the number of keys per host (default 1000).
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/session_latency.sh BUILD_DIR}
keys=${KEYS:-1000}

build_targets marlinth-session session_client
host="$build/src/session/marlinth-session"
client="$build/bench/session_client/session-client"

host_pids=()
cleanup() {
  for pid in "${host_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}

make_sandbox mrn-lat

log_dir="$sandbox/latency"
mkdir -p "$log_dir"

# start_host ID [ENV=VALUE...]: a session host running cat, once it is ready.
start_host() {
  local id=$1 line fd
  shift
  exec {fd}< <(env "$@" "$host" serve --id "$id" --rows 24 --cols 80 -- /bin/cat)
  host_pids+=($!)
  read -r -t 30 line <&"$fd" && [[ "$line" == ready ]] ||
    { echo "the session host $id did not start" >&2; exit 1; }
}
start_host 00000000000000a1 -u MARLINTH_LATENCY_LOG
start_host 00000000000000a2 MARLINTH_LATENCY_LOG="$log_dir/a2"
start_host 00000000000000a3 -u MARLINTH_LATENCY_LOG
start_host 00000000000000a4 MARLINTH_LATENCY_LOG="$log_dir/a4"

# p50 of KEYS/2 keys typed into a host, in ms; the whole result on stderr.
half_p50() {
  local result
  result=$("$client" latency --session "$1" --keys $((keys / 2)) --timeout-s 300)
  echo "  $2: $result" >&2
  awk -v r="$result" 'BEGIN { split(r, f, /[ =]/); for (i = 1; i < length(f); i += 2) v[f[i]] = f[i + 1]
                              print v["p50_ms"] }'
}

echo "== key latency: $keys keys typed into cat in a session, key sent to echo on the client's screen"
echo "   half of them into each of four hosts in turn; the logging hosts write to $log_dir"
off1=$(half_p50 00000000000000a1 "log off")
on1=$(half_p50 00000000000000a2 "log on ")
off2=$(half_p50 00000000000000a3 "log off")
on2=$(half_p50 00000000000000a4 "log on ")
for id in a2 a4; do
  [[ -s "$log_dir/$id.session.events" ]] || { echo "the logging host $id wrote no events" >&2; exit 1; }
done
awk -v off1="$off1" -v off2="$off2" -v on1="$on1" -v on2="$on2" 'BEGIN {
  off = (off1 + off2) / 2; on = (on1 + on2) / 2
  printf "p50 log off %.3f ms (goal < 1 ms): %s\n", off, (off < 1 ? "met" : "missed")
  ratio = off > 0 ? on / off : 0
  printf "p50 log on %.3f ms, %.2fx log off (goal <= 1.1x): %s\n", on, ratio, (ratio <= 1.1 ? "met" : "missed")
}'
echo "load: $(machine_load)"
