#!/usr/bin/env bash
# `marlinth ssh-term` for a host it knows against `ssh -G` alone with the same
# arguments (what ssh-term runs, its floor), both with hyperfine -N in one
# run, in a private HOME with a private ssh config. Nothing connects: the
# host is in terminfo-hosts, so ssh-term reads the settings and the hosts
# file, runs `ssh -G` and prints marlinth.
# Goal: ssh-term at most 1.5x ssh -G.
# usage: bash bench/ssh_term.sh BUILD_DIR   (a Release build)
# Needs hyperfine and jq (Debian packages).
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/ssh_term.sh BUILD_DIR}
runs=${RUNS:-300}
build_targets marlinth
marlinth="$build/src/cli/marlinth"

make_sandbox mrn-ssh-term
config="$sandbox/ssh_config"
printf 'Host box\n  HostName db.example\n  User bench\n  Port 2200\n' >"$config"
mkdir -p "$sandbox/state/marlinth"
printf 'bench@db.example:2200\n' >"$sandbox/state/marlinth/terminfo-hosts"
[[ $("$marlinth" ssh-term -- -F "$config" box) == marlinth ]] || {
  echo "ssh-term does not know the host" >&2
  exit 1
}

json="$sandbox/results.json"
hyperfine -N --warmup 20 --runs "$runs" --export-json "$json" --output=null \
  -n ssh-G "ssh -G -F $config box" \
  -n ssh-term "$marlinth ssh-term -- -F $config box" >/dev/null

jq -r '
  (.results | map({key: .command, value: .mean}) | from_entries) as $t
  | "command    mean (ms)",
    (.results[] | "\(.command | . + (" " * (11 - length)))\(.mean * 1000 | . * 1000 | round / 1000)"),
    "",
    "ssh-term / ssh -G: \($t["ssh-term"] / $t["ssh-G"] | . * 100 | round / 100)  (goal <= 1.5)"
' "$json"
