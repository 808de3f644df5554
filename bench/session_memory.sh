#!/usr/bin/env bash
# Memory of our processes against tmux 3.3a's server in the same run, at 1, 10
# and 100 panes of bash at 80x24, idle and after each pane printed LINES lines
# (100,000 by default) of corpus (a). Ours: the session hosts, each pane
# opened through the coordinator and the test application with `marlinth
# new-tab`, and the coordinator beside them; tmux: its one server, each pane a
# window of its own. Both keep 10,000 lines of scrollback. The shells, `head`
# and the test application are counted on neither side.
# RSS counts every page a process maps, so shared libraries count again in
# each host; PSS divides a shared page among the processes that map it, which
# is what a hundred hosts really cost together; anonymous memory (heap,
# stacks, the screen and history) is what no other process shares and no
# file backs, the memory a host truly adds. All three are summed from
# /proc/PID/smaps_rollup once the processes' CPU time stops moving. The
# ratios compare the hosts with tmux's server; the coordinator's memory and
# threads are shown apart (its threads must not grow with the sessions).
# Goals: one idle pane at most tmux's RSS; after 100,000 lines at most tmux's
# RSS; the coordinator's threads the same at 1, 10 and 100 panes.
# usage: bash bench/session_memory.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# CORPORA=DIR reuses corpora made by lib/gen_corpora.py; PANES="1 10" and
# LINES=N change what is measured. Needs tmux.
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"
source "$(dirname "$0")/lib/corpora.sh"
source "$(dirname "$0")/lib/coordinator_app.sh"

build=${1:?usage: bash bench/session_memory.sh BUILD_DIR}
pane_counts=${PANES:-1 10 100}
lines=${LINES:-100000}
scrollback=10000
settle_limit_s=${TIMEOUT_S:-600}

build_targets marlinth marlinthd marlinth-session fake_app
marlinth="$build/src/cli/marlinth"

tmux_socket="mrn-memory-$$"
coordinator_pid="" app_pid="" host_pids=()

stop_ours() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$coordinator_pid" ]] && kill "$coordinator_pid" 2>/dev/null || true
  # Hosts outlive the coordinator; each ends its shell as it goes.
  local pid
  for pid in "${host_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in $app_pid $coordinator_pid; do wait "$pid" 2>/dev/null || true; done
  for pid in "${host_pids[@]}"; do
    while [[ -e /proc/$pid && $(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) != Z ]]; do
      sleep 0.1
    done
  done
  app_pid="" coordinator_pid="" host_pids=()
}
cleanup() {
  stop_ours
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
}

make_sandbox mrn-memory
use_corpora a
corpus="$(cd "$corpora" && pwd)/a_ascii.txt"
mkdir -p "$sandbox/bin"
cp "$build/src/daemon/marlinthd" "$build/src/session/marlinth-session" "$sandbox/bin/"
printf 'set -g status off\nset -g history-limit %s\n' "$scrollback" >"$sandbox/tmux.conf"

# The program of each pane: an interactive bash, after the output when asked.
pane_program() {
  if [[ $1 == idle ]]; then
    echo "bash --norc --noprofile"
  else
    echo "bash --norc --noprofile -c 'head -n $lines $corpus; exec bash --norc --noprofile'"
  fi
}

# Summed CPU ticks of the given processes.
cpu_ticks() {
  local pid stat total=0
  for pid in "$@"; do
    stat=$(<"/proc/$pid/stat")
    stat=${stat##*) }
    set -- $stat
    total=$((total + ${12} + ${13}))
  done
  echo "$total"
}

# Waits until the processes used no CPU over three whole seconds in a row:
# the output has been taken in, nothing is left to do, and a host has handed
# back the memory the burst left (two seconds after output stops).
settle() {
  local before after waited=0 quiet=0
  after=$(cpu_ticks "$@")
  while ((quiet < 3)); do
    before=$after
    sleep 1
    after=$(cpu_ticks "$@")
    if ((after == before)); then quiet=$((quiet + 1)); else quiet=0; fi
    waited=$((waited + 1))
    ((waited < settle_limit_s)) || { echo "the processes never settled" >&2; exit 1; }
  done
}

# "RSS PSS ANONYMOUS" in KiB, summed over the given processes.
memory_kib() {
  local pid
  for pid in "$@"; do cat "/proc/$pid/smaps_rollup"; done |
    awk '/^Rss:/ { rss += $2 } /^Pss:/ { pss += $2 } /^Anonymous:/ { anon += $2 }
         END { print rss, pss, anon }'
}

run_ours() {
  local panes=$1 kind=$2 i program
  start_with_app "$sandbox" "$build"
  program=$(pane_program "$kind")
  for ((i = 0; i < panes; i++)); do
    eval "\"\$marlinth\" new-tab -- $program" >/dev/null
  done
  mapfile -t host_pids < <(pgrep -P "$coordinator_pid" -x marlinth-sessio)
  ((${#host_pids[@]} == panes)) || { echo "found ${#host_pids[@]} hosts, not $panes" >&2; exit 1; }
  settle "$coordinator_pid" "${host_pids[@]}"
  read -r ours_rss ours_pss ours_anon <<<"$(memory_kib "${host_pids[@]}")"
  read -r coordinator_rss coordinator_pss _ <<<"$(memory_kib "$coordinator_pid")"
  ours_threads=$(awk '/^Threads:/ { print $2 }' "/proc/$coordinator_pid/status")
  stop_ours
  exec 3<&- 4<&-
}

run_tmux() {
  local panes=$1 kind=$2 program server i
  program=$(pane_program "$kind")
  tmux -L "$tmux_socket" -f "$sandbox/tmux.conf" new-session -d -s memory -x 80 -y 24 "$program"
  for ((i = 1; i < panes; i++)); do
    tmux -L "$tmux_socket" new-window -d -t memory "$program"
  done
  server=$(tmux -L "$tmux_socket" display-message -p '#{pid}')
  settle "$server"
  read -r tmux_rss tmux_pss tmux_anon <<<"$(memory_kib "$server")"
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
}

echo "== memory of bash panes at 80x24, $scrollback lines of scrollback on both sides"
echo "   KiB, summed: the session hosts against tmux's server; the coordinator apart"
printf '%-6s %-7s %9s %9s %6s  %9s %9s %6s  %9s %9s %6s  %9s %9s %7s  %s\n' panes state \
  "host rss" "tmux rss" ratio "host pss" "tmux pss" ratio "host anon" "tmux anon" ratio \
  "coord rss" "coord pss" threads goal
for panes in $pane_counts; do
  for kind in idle output; do
    run_ours "$panes" "$kind"
    run_tmux "$panes" "$kind"
    goal=""
    [[ $panes == 1 ]] && goal="rss ratio <= 1"
    awk -v p="$panes" -v k="$kind" -v or="$ours_rss" -v tr="$tmux_rss" -v op="$ours_pss" \
      -v tp="$tmux_pss" -v oa="$ours_anon" -v ta="$tmux_anon" -v cr="$coordinator_rss" \
      -v cp="$coordinator_pss" -v th="$ours_threads" -v g="$goal" 'BEGIN {
        printf "%-6s %-7s %9d %9d %5.2fx  %9d %9d %5.2fx  %9d %9d %5.2fx  %9d %9d %7d  %s\n",
          p, k, or, tr, or / tr, op, tp, op / tp, oa, ta, oa / ta, cr, cp, th, g }'
  done
done
echo "state 'output': each pane printed $lines lines of corpus (a) first"
echo "threads: the coordinator's, which should not grow with the panes"
