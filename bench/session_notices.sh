#!/usr/bin/env bash
# Cost of notices on a whole session, against plain text and tmux 3.3a in the
# same run: bash at 80x24 runs `cat` of a flood, and the time counts until an
# attached client's screen shows the end marker (see lib/session_runs.sh).
# Floods: OSC 9 notifications with a 70-byte text line each; OSC 7501 reports
# each under its own id; OSC 9;4 progress. Each has a floor, a plain-text file
# of the same byte count run alongside, and tmux fed the same flood (it parses
# and drops these sequences). Also the session host's peak memory (VmHWM)
# after the flood and after its floor.
# Goals per flood: at most 1.5x the floor's time and 2 MiB more peak memory;
# at most 1.0x tmux's time.
# usage: bash bench/session_notices.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# COUNT=N notices per flood (default 100000); RUNS=N runs each side N times
# (default 3) and shows the median run.
set -euo pipefail
source "$(dirname "$0")/lib/session_runs.sh"

build=${1:?usage: bash bench/session_notices.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
count=${COUNT:-100000}
runs=${RUNS:-3}
start_session_runs "$build" mrn-notice

floods="$sandbox/floods"
mkdir -p "$floods"
python3 "$here/lib/gen_notices.py" "$floods" "$count"

echo "== session notices, bash at 80x24: cat FLOOD; time until the attached client shows the end marker"
echo "   ($count notices per flood; median of $runs runs each; peak memory of the session host)"
printf '%-9s %9s %8s %8s %8s %8s %8s %10s  %-52s  %s\n' flood MB "ours s" "floor s" "x floor" \
  "tmux s" "x tmux" "+peak KiB" goals load
n=1
for name in osc9 status progress; do
  flood="$floods/$name.txt"
  ours="" floor="" theirs=""
  for ((run = 0; run < runs; run++)); do
    run_ours "$flood" "$(printf '%016x' "$n")"
    ours+="$ours_s $ours_peak_kib"$'\n'
    run_ours "$floods/$name.plain" "$(printf '%016x' "$((n + 1))")"
    floor+="$ours_s $ours_peak_kib"$'\n'
    run_tmux "$flood"
    theirs+="$tmux_s"$'\n'
    n=$((n + 2))
  done
  read -r ours_s ours_peak <<<"$(printf '%s' "$ours" | median)"
  read -r floor_s floor_peak <<<"$(printf '%s' "$floor" | median)"
  tmux_s=$(printf '%s' "$theirs" | median)
  awk -v n="$name" -v b="$(stat -c %s "$flood")" -v o="$ours_s" -v f="$floor_s" -v t="$tmux_s" \
    -v op="$ours_peak" -v fp="$floor_peak" -v load="$(machine_load)" 'BEGIN {
      xf = o / f; xt = o / t; extra = op - fp
      met = (xf <= 1.5 && extra <= 2048 && xt <= 1.0) ? "met" : "missed"
      printf "%-9s %9.1f %8.3f %8.3f %7.2fx %8.3f %7.2fx %10d  x floor <= 1.5, +peak <= 2048, x tmux <= 1.0: %-6s  %s\n",
        n, b / 1e6, o, f, xf, t, xt, extra, met, load }'
done
