#!/usr/bin/env bash
# Soak: session hosts under floods for minutes while clients come and go,
# printing each host's resident memory and thread count over time. Memory
# must level off: after the first minute a host holds what it needs (its
# screen, scrollback and buffers) and no more, whatever its program writes
# and however many clients attached and left.
#
# Three hosts, each at 80x24 with the default 10,000 lines of scrollback:
#   yes      `yes` (plain lines as fast as the pty takes them)
#   urandom  raw /dev/urandom (every kind of byte and broken sequence)
#   queries  a flood of device-attribute, status and cursor-position queries
#            from a program that never reads its input (answers pile up
#            unless they are bounded)
# Meanwhile, per host: a client that attaches, takes one screen and leaves,
# over and over; a client that stays attached for a few seconds and leaves;
# and `marlinth send-text`, which connects, writes and goes.
#
# usage: bash bench/soak.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# SOAK_SECONDS=N runs for N seconds (default 240); SAMPLE_SECONDS=N samples
# every N seconds (default 10).
# Prints one line per sample, then per host the growth from the end of the
# first quarter to the end, and "flat" when it stays within 10% (plus 8 MiB
# for allocator noise), else "GROWING"; the exit status is 1 when any grows.
set -euo pipefail
source "$(dirname "$0")/lib/private_folders.sh"

build=${1:?usage: bash bench/soak.sh BUILD_DIR}
build=$(cd "$build" && pwd)
soak_s=${SOAK_SECONDS:-240}
sample_s=${SAMPLE_SECONDS:-10}

if ! built=$(cmake --build "$build" --target marlinth-session marlinth session_client 2>&1); then
  echo "$built" >&2
  exit 1
fi
host_program="$build/src/session/marlinth-session"
cli="$build/src/cli/marlinth"
client="$build/bench/session_client/session-client"

sandbox=$(mktemp -d /tmp/mrn-soak-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$sandbox"
}
trap cleanup EXIT
use_private_folders "$sandbox"

names=(yes urandom queries)
ids=(00000000000050a1 00000000000050a2 00000000000050a3)
programs=(
  'exec yes'
  'exec cat /dev/urandom'
  "stty raw -echo; exec yes \"\$(printf '\\033[c\\033[5n\\033[6n\\033[>c')\""
)

host_pids=()
for i in 0 1 2; do
  "$host_program" serve --id "${ids[$i]}" --rows 24 --cols 80 -- /bin/sh -c "${programs[$i]}" \
    >"$sandbox/${names[$i]}.start" 2>"$sandbox/${names[$i]}.err" </dev/null &
  host_pids+=($!)
  pids+=($!)
done
for i in 0 1 2; do
  for _ in $(seq 100); do
    [[ -s "$sandbox/${names[$i]}.start" ]] && break
    sleep 0.1
  done
  if [[ "$(head -n1 "$sandbox/${names[$i]}.start")" != ready ]]; then
    echo "the ${names[$i]} host did not start:" >&2
    cat "$sandbox/${names[$i]}.start" "$sandbox/${names[$i]}.err" >&2
    exit 1
  fi
done

# Clients that come and go until the soak ends.
deadline=$((SECONDS + soak_s))
for i in 0 1 2; do
  id=${ids[$i]}
  (while ((SECONDS < deadline)); do
    "$client" screen --session "$id" --timeout-s 30 >/dev/null 2>&1 || true
  done) &
  pids+=($!)
  (while ((SECONDS < deadline)); do
    timeout 3 "$client" screen --session "$id" --until never-shown --timeout-s 30 \
      >/dev/null 2>&1 || true
  done) &
  pids+=($!)
  (while ((SECONDS < deadline)); do
    "$cli" send-text --pane "$id" "x" >/dev/null 2>&1 || true
    sleep 0.2
  done) &
  pids+=($!)
done

mib() { awk -v kb="$1" 'BEGIN { printf "%.1f", kb / 1024 }'; }

status_field() {  # pid field -> number (kB for sizes), 0 when gone
  awk -v f="$2:" '$1 == f { print $2; found = 1 } END { if (!found) print 0 }' \
    "/proc/$1/status" 2>/dev/null || echo 0
}

printf '%6s' seconds
for name in "${names[@]}"; do printf '  %12s %8s' "$name MiB" threads; done
printf '\n'
declare -A rss_at
samples=0
start=$SECONDS
while ((SECONDS < deadline)); do
  sleep "$sample_s"
  printf '%6d' $((SECONDS - start))
  for i in 0 1 2; do
    kb=$(status_field "${host_pids[$i]}" VmRSS)
    threads=$(status_field "${host_pids[$i]}" Threads)
    rss_at[$i,$samples]=$kb
    printf '  %12s %8d' "$(mib "$kb")" "$threads"
  done
  printf '\n'
  samples=$((samples + 1))
done

growing=0
first=$((samples / 4))
last=$((samples - 1))
for i in 0 1 2; do
  from=${rss_at[$i,$first]}
  to=${rss_at[$i,$last]}
  limit=$((from + from / 10 + 8 * 1024))
  verdict=flat
  if ((to > limit)); then
    verdict=GROWING
    growing=1
  fi
  printf '%-8s %8s MiB at %ds -> %8s MiB at the end: %s\n' "${names[$i]}" "$(mib "$from")" \
    $(((first + 1) * sample_s)) "$(mib "$to")" "$verdict"
done
exit $growing
