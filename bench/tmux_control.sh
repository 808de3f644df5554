#!/usr/bin/env bash
# tmux panes served as sessions, side by side with tmux's own clients in the
# same run: bash at 80x24 in a tmux pane runs `cat` of each corpus.
#   ours:     `tmux -CC` in a session host, the session client attached to
#             the pane's own session; timed from typing until its screen
#             shows the end marker.
#   floor:    tmux's control-mode client (`tmux -C attach`, output to
#             /dev/null): tmux's own work, which ours cannot beat.
#   attached: a plain `tmux attach` in a pty under `script`.
# For tmux's clients the end is `tmux wait-for -S` after `cat`.
# Goal: ours at least 1.5x faster than tmux's attached client; the ratio to
# the floor is shown.
# usage: bash bench/tmux_control.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# CORPORA=DIR reuses corpora made by gen_corpora.py; ONLY="a" picks corpora;
# RUNS=N runs each side N times (default 3) and shows the median run.
set -euo pipefail
source "$(dirname "$0")/lib/session_runs.sh"
source "$(dirname "$0")/lib/corpora.sh"

build=${1:?usage: bash bench/tmux_control.sh BUILD_DIR}
runs=${RUNS:-3}
start_session_runs "$build" mrn-tmuxcc
shell="env PS1='$prompt' bash --norc --noprofile"
tmux_cmd=(tmux -L "$tmux_socket" -f /dev/null)

names=(a_ascii b_sgr)
letters=${ONLY:-a b}
use_corpora $letters

now() { date +%s.%N; }

# Waits (bounded) until `$@` succeeds.
await() {
  local until=$((SECONDS + 60))
  until "$@"; do
    ((SECONDS < until)) || { echo "gave up waiting for: $*" >&2; exit 1; }
    sleep 0.05
  done
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }
tmux_has_client() { [[ -n "$("${tmux_cmd[@]}" list-clients 2>/dev/null)" ]]; }

# Ends the tmux server and waits until it has gone: a server still shutting
# down would take the next run's first command and fail it.
stop_tmux() {
  local pid
  pid=$("${tmux_cmd[@]}" display-message -p -t bench '#{pid}' 2>/dev/null) || return 0
  "${tmux_cmd[@]}" kill-server 2>/dev/null || true
  await process_gone "$pid"
}

# Whether a session's socket takes a connection: its file appears at bind,
# a moment before the session listens, and an earlier run's may be left.
accepts_connections() {
  python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' "$1" 2>/dev/null
}

# The session serving the pane: the one listening socket besides the host's own.
pane_session() {
  local path socket
  for path in "$runtime_folder"/*.sock; do
    socket=${path##*/}
    socket=${socket%.sock}
    [[ "$socket" != "$1" ]] && accepts_connections "$path" && { echo "$socket"; return 0; }
  done
  return 1
}

run_control_mode() {
  local file=$1 id=$2 fd line result pane
  exec {fd}< <("$host" serve --id "$id" --rows 24 --cols 80 -- \
    "${tmux_cmd[@]}" -CC new-session -s bench -x 80 -y 24 "$shell")
  host_pid=$!
  read -r -t 30 line <&"$fd" && [[ "$line" == ready ]] || { echo "the session host did not start: $line" >&2; exit 1; }
  await pane_session "$id" >/dev/null
  pane=$(pane_session "$id")
  result=$("$client" throughput --session "$pane" --ready "$awaited" --timeout-s "$timeout_s" \
    --type "$(typed_line "$file")" --until "$marker")
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  exec {fd}<&-
  host_pid=""
  stop_tmux
  ours_s=${result#seconds=}
  ours_s=${ours_s%% *}
}

# `cat` in a pane of a fresh server with one client started by `$@`; the
# seconds from typing until the shell signals after `cat`.
run_tmux_client() {
  local file=$1 started ended client_pid
  shift
  "${tmux_cmd[@]}" new-session -d -s bench -x 80 -y 24 "$shell" \; set -g status off
  # The clients' input stays open (and quiet) for as long as they run.
  (sleep "$timeout_s" | "$@" >/dev/null 2>&1) &
  client_pid=$!
  await tmux_has_client
  await "${tmux_cmd[@]}" capture-pane -p -t bench >/dev/null
  started=$(now)
  "${tmux_cmd[@]}" send-keys -t bench "cat $file; tmux wait-for -S bench-done" Enter
  timeout "$timeout_s" "${tmux_cmd[@]}" wait-for bench-done
  ended=$(now)
  stop_tmux
  kill "$client_pid" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null || true
  client_s=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.3f", b - a }')
}

echo "== tmux panes as sessions, bash at 80x24 in a tmux pane: cat CORPUS (median of $runs runs)"
printf '%-10s %9s %9s %11s %9s %11s  %-18s  %s\n' corpus "ours s" "floor s" "ours/floor" \
  "attach s" "attach/ours" goal load
n=1
for name in "${names[@]}"; do
  letter=${name%%_*}
  [[ " $letters " == *" $letter "* ]] || continue
  corpus="$corpora/$name.txt"
  ours="" floor="" attached=""
  for ((run = 0; run < runs; run++)); do
    run_control_mode "$corpus" "$(printf '%016x' "$n")"
    ours+="$ours_s"$'\n'
    run_tmux_client "$corpus" "${tmux_cmd[@]}" -C attach -t bench
    floor+="$client_s"$'\n'
    run_tmux_client "$corpus" script -q -c "stty rows 24 cols 80; exec ${tmux_cmd[*]} attach -t bench" /dev/null
    attached+="$client_s"$'\n'
    n=$((n + 1))
  done
  ours_s=$(printf '%s' "$ours" | median)
  floor_s=$(printf '%s' "$floor" | median)
  attached_s=$(printf '%s' "$attached" | median)
  awk -v n="$name" -v o="$ours_s" -v f="$floor_s" -v a="$attached_s" -v load="$(machine_load)" \
    'BEGIN { printf "%-10s %9.3f %9.3f %10.2fx %9.3f %10.2fx  attach/ours >= 1.5  %s\n", n, o, f, o / f, a, a / o, load }'
done
