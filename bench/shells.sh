#!/usr/bin/env bash
# `marlinth shells --plain` against the programs it costs at least: `true`
# (starting a process at all), `bash --version` (the one probe discovery
# runs per bash file) and `marlinth --version` (the client's own start-up),
# all with hyperfine -N in one run, in a private HOME.
# Goals: shells --plain at most 1.5x true plus one bash --version; and at
# most 1.2x marlinth --version plus one bash --version (settings loading and
# discovery together add at most 20%).
# usage: bash bench/shells.sh BUILD_DIR   (a Release build)
# Needs hyperfine and jq (Debian packages).
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/shells.sh BUILD_DIR}
runs=${RUNS:-300}
build_targets marlinth
marlinth="$build/src/cli/marlinth"

make_sandbox mrn-shells
bash=$(command -v bash)

json="$sandbox/results.json"
hyperfine -N --warmup 20 --runs "$runs" --export-json "$json" \
  -n true "true" \
  -n bash-version "$bash --version" \
  -n marlinth-version "$marlinth --version" \
  -n marlinth-shells "$marlinth shells --plain" >/dev/null

jq -r '
  (.results | map({key: .command, value: .mean}) | from_entries) as $t
  | "command            mean (ms)",
    (.results[] | "\(.command | . + (" " * (19 - length)))\(.mean * 1000 | . * 1000 | round / 1000)"),
    "",
    "shells / (1.5 true + bash --version):          \($t["marlinth-shells"] / (1.5 * $t["true"] + $t["bash-version"]) | . * 100 | round / 100)  (goal <= 1)",
    "shells / (marlinth --version + bash --version): \($t["marlinth-shells"] / ($t["marlinth-version"] + $t["bash-version"]) | . * 100 | round / 100)  (goal <= 1.2)"
' "$json"
