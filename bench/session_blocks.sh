#!/usr/bin/env bash
# What command blocks and problem finding cost a whole session (see
# lib/session_runs.sh: bash at 80x24 runs `cat` of a file, timed until an
# attached client's screen shows the end marker; CPU of the session host).
# (a) Corpus (a) cut into a full block (OSC 133 A, B, C, D) every 10 lines,
#     against the same text without marks. Goal: at most 1.2x in time and in
#     host CPU.
# (b) Corpus (b) with problem finding on (the default) against off (the
#     client turns it off before typing); also the CPU of the host's
#     "problems" thread. Goal: at most 1.1x in time and in host CPU.
# usage: bash bench/session_blocks.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# CORPORA=DIR reuses corpora made by lib/gen_corpora.py (else about 200 MB are
# generated into a temporary folder); RUNS=N runs each side N times (default
# 3) and shows the median run.
set -euo pipefail
source "$(dirname "$0")/lib/session_runs.sh"
source "$(dirname "$0")/lib/corpora.sh"

build=${1:?usage: bash bench/session_blocks.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
runs=${RUNS:-3}
start_session_runs "$build" mrn-blocks

use_corpora a b
python3 "$here/lib/gen_blocks.py" "$corpora/a_ascii.txt" "$sandbox/a_marked.txt" \
  "$sandbox/a_unmarked.txt"

n=1
# Runs FILE with the current client options; adds "seconds cpu thread_cpu" to
# the named variable.
measure() {
  run_ours "$1" "$(printf '%016x' "$n")"
  n=$((n + 1))
  printf -v "$2" '%s%s %s %s\n' "${!2}" "$ours_s" "$ours_cpu" "$ours_thread_cpu"
}

# Prints one row: the case, both medians, the ratios and whether the goal holds.
report() {
  local name=$1 goal=$2 s cpu thread base_s base_cpu
  read -r s cpu thread <<<"$(printf '%s' "$3" | median)"
  read -r base_s base_cpu _ <<<"$(printf '%s' "$4" | median)"
  awk -v n="$name" -v s="$s" -v c="$cpu" -v t="$thread" -v bs="$base_s" -v bc="$base_cpu" \
    -v g="$goal" -v load="$(machine_load)" 'BEGIN {
      xs = s / bs; xc = (bc > 0 ? c / bc : 0)
      printf "%-18s %8.3f %8.3f %7.2fx  %8.2f %8.2f %7.2fx  %10.2f  x <= %.1f: %-6s  %s\n",
        n, s, bs, xs, c, bc, xc, t, g, (xs <= g && xc <= g) ? "met" : "missed", load }'
}

echo "== session blocks and problems, bash at 80x24: cat FILE; time until the attached client shows the end marker"
echo "   (median of $runs runs each; CPU seconds of the session host and of its \"problems\" thread)"
printf '%-18s %8s %8s %8s  %8s %8s %8s  %10s  %-16s  %s\n' case "with s" "base s" "x time" \
  "with cpu" "base cpu" "x cpu" "problems s" goal load
ours_thread=problems
marked="" unmarked=""
for ((run = 0; run < runs; run++)); do
  measure "$sandbox/a_marked.txt" marked
  measure "$sandbox/a_unmarked.txt" unmarked
done
report "a_blocks_vs_none" 1.2 "$marked" "$unmarked"

finding="" not_finding=""
for ((run = 0; run < runs; run++)); do
  ours_client_args=()
  measure "$corpora/b_sgr.txt" finding
  ours_client_args=(--find-errors off)
  measure "$corpora/b_sgr.txt" not_finding
done
report "b_problems_on_off" 1.1 "$finding" "$not_finding"
