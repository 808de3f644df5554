#!/usr/bin/env bash
# `marlinth imgcat` of a 40 MB file to /dev/null against `base64 -w0` of the
# same file (the encoding alone, its floor), both with hyperfine -N in one
# run. The file is random bytes, so nothing is cheaper than a real image.
# Goal: imgcat at most 1.2x base64 -w0.
# usage: bash bench/imgcat.sh BUILD_DIR   (a Release build)
# Needs hyperfine and jq (Debian packages).
set -euo pipefail
source "$(dirname "$0")/lib/private_folders.sh"

build=${1:?usage: bash bench/imgcat.sh BUILD_DIR}
build=$(cd "$build" && pwd)
runs=${RUNS:-20}
cmake --build "$build" --target marlinth >/dev/null
marlinth="$build/src/cli/marlinth"

sandbox=$(mktemp -d /tmp/mrn-imgcat-XXXXXX)
trap 'rm -rf "$sandbox"' EXIT
use_private_folders "$sandbox"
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
