#!/usr/bin/env bash
# `marlinth imgcat` of a 40 MB file to /dev/null against `base64 -w0` of the
# same file (the encoding alone, its floor), both with hyperfine -N in one
# run. The file is random bytes, so nothing is cheaper than a real image.
# Goal: imgcat at most 1.2x base64 -w0.
# usage: bash bench/imgcat.sh BUILD_DIR   (a Release build)
# Needs hyperfine and jq (Debian packages).
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/imgcat.sh BUILD_DIR}
runs=${RUNS:-20}
build_targets marlinth
marlinth="$build/src/cli/marlinth"

make_sandbox mrn-imgcat
unset TMUX
image="$sandbox/plot.png"
head -c 40000000 /dev/urandom >"$image"

json="$sandbox/results.json"
hyperfine -N --warmup 3 --runs "$runs" --export-json "$json" --output=null \
  -n base64 "base64 -w0 $image" \
  -n imgcat "$marlinth imgcat $image" >/dev/null

jq -r '
  (.results | map({key: .command, value: .mean}) | from_entries) as $t
  | "command   mean (ms)",
    (.results[] | "\(.command | . + (" " * (10 - length)))\(.mean * 1000 | . * 1000 | round / 1000)"),
    "",
    "imgcat / base64 -w0: \($t["imgcat"] / $t["base64"] | . * 100 | round / 100)  (goal <= 1.2)"
' "$json"
