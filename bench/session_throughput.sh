#!/usr/bin/env bash
# Output throughput of a whole session, side by side with tmux 3.3a in the
# same run: bash at 80x24 runs `cat` of each corpus and then prints an end
# marker; the time counts from typing the command until an attached client's
# screen shows the marker. Ours: a session host with the session client
# attached, applying every update as a real client does. tmux: a private
# server (status off) with one client attached under `script`, whose output
# is watched for the marker. Also the CPU seconds our session host and the
# tmux server used meanwhile (the shell and `cat` are not counted).
# Goals: (a) plain ASCII ties tmux on time with at most half its CPU;
# (b) coloured and (d) TUI at least 2x faster than tmux; (c) Unicode 4x.
# usage: bash bench/session_throughput.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# CORPORA=DIR reuses corpora made by lib/gen_corpora.py (else about 270 MB are
# generated into a temporary folder); ONLY="a c" picks corpora; RUNS=N
# runs each side N times (default 3) and shows the median run.
set -euo pipefail
source "$(dirname "$0")/lib/session_runs.sh"
source "$(dirname "$0")/lib/corpora.sh"

build=${1:?usage: bash bench/session_throughput.sh BUILD_DIR}
runs=${RUNS:-3}
start_session_runs "$build" mrn-tput

names=(a_ascii b_sgr c_unicode d_tui)
letters=${ONLY:-a b c d}
use_corpora $letters

echo "== session throughput, bash at 80x24: cat CORPUS; time until the attached client shows the end marker"
echo "   (median of $runs runs each)"
printf '%-15s %9s %9s %9s  %9s %9s %9s  %-30s  %s\n' corpus "ours s" "tmux s" speedup \
  "host cpu" "tmux cpu" "cpu/tmux" goal load
n=1
for name in "${names[@]}"; do
  letter=${name%%_*}
  [[ " $letters " == *" $letter "* ]] || continue
  corpus="$corpora/$name.txt"
  ours="" theirs=""
  for ((run = 0; run < runs; run++)); do
    run_ours "$corpus" "$(printf '%016x' "$n")"
    run_tmux "$corpus"
    n=$((n + 1))
    ours+="$ours_s $ours_cpu"$'\n'
    theirs+="$tmux_s $tmux_cpu"$'\n'
  done
  read -r ours_s ours_cpu <<<"$(printf '%s' "$ours" | median)"
  read -r tmux_s tmux_cpu <<<"$(printf '%s' "$theirs" | median)"
  case $letter in
    a) goal="speedup >= 1, cpu/tmux <= 0.5" ;;
    b | d) goal="speedup >= 2" ;;
    c) goal="speedup >= 4" ;;
  esac
  awk -v n="$name" -v o="$ours_s" -v t="$tmux_s" -v oc="$ours_cpu" -v tc="$tmux_cpu" -v g="$goal" \
    -v load="$(machine_load)" 'BEGIN {
      printf "%-15s %9.3f %9.3f %8.2fx  %9.2f %9.2f %9.2f  %-30s  %s\n",
        n, o, t, t / o, oc, tc, (tc > 0 ? oc / tc : 0), g, load }'
done
