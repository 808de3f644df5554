#!/usr/bin/env bash
# Feeding speed and history memory of the terminal-state engine, side by side
# with libvterm in the same run, plus instructions per byte under callgrind.
# usage: bash bench/vt_feed.sh BUILD_DIR   (a build with -DMARLINTH_BENCH=ON)
# The corpora (about 270 MB) are generated once into BUILD_DIR/vt_feed_corpora.
set -euo pipefail

build=${1:?usage: bash bench/vt_feed.sh BUILD_DIR}
source "$(dirname "$0")/lib/bench_setup.sh"
source "$(dirname "$0")/lib/corpora.sh"

bin="$build/bench/vt_feed/bench_vt_feed"
corpora="$build/vt_feed_corpora"

cmake --build "$build" --target bench_vt_feed >/dev/null
ensure_corpora "$corpora" a b c d

echo "== throughput at 80x24, 1000 lines of scrollback (MB/s of feeding-thread CPU time, median of 3 passes; ratio = ours / libvterm)"
"$bin" "$corpora" --repeat 3
echo "load: $(machine_load)"

echo "== heap bytes per history row after 100,000 lines"
"$bin" "$corpora" --memory

if command -v valgrind >/dev/null; then
  echo "== instructions per byte under callgrind, corpus (a), first 10 MB"
  limit=10000000
  for engine in ours vterm; do
    out=$(mktemp)
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out" \
      "$bin" "$corpora" --only a --engine "$engine" --limit "$limit" >/dev/null 2>&1
    ir=$(grep -E '^(summary|totals):' "$out" | head -1 | awk '{print $2}')
    rm -f "$out"
    awk -v e="$engine" -v ir="$ir" -v n="$limit" 'BEGIN { printf "%-6s %.1f instructions per byte\n", e, ir / n }'
  done
fi
