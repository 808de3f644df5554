#!/usr/bin/env bash
# Start-to-exit time of one client command on a live session, side by side
# with tmux in the same run: `marlinth send-text` against `tmux send-keys`,
# `marlinth list --plain` against `tmux list-panes -a` (every pane, as a user
# listing them all would ask), and `true` as the floor
# of starting a process at all. Goal: each marlinth command at most 0.7x the
# time of its tmux counterpart. `marlinth --version` touches nothing but the
# program itself: at most 1.2x `true`, so the libraries the client carries
# cost its start-up next to nothing (it loads no shared library but the C
# library; the keychain's are loaded only when used).
# usage: bash bench/cli_latency.sh BUILD_DIR   (a Release build is what counts)
# Needs hyperfine and tmux (Debian packages). Everything runs in a temporary
# runtime directory and a private tmux socket, and is stopped at the end.
# Times are medians: on a busy or virtual machine a few slow runs move a
# mean by more than the differences measured.
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"
source "$(dirname "$0")/lib/coordinator_app.sh"

build=${1:?usage: bash bench/cli_latency.sh BUILD_DIR}
runs=${RUNS:-300}

build_targets marlinth marlinthd marlinth-session fake_app
host=$build/src/session/marlinth-session

tmux_socket="mrn-bench-$$"
coordinator_pid=""
app_pid=""
cleanup() {
  XDG_RUNTIME_DIR="$sandbox/run" MARLINTH_INSTANCE=bench "$build/src/cli/marlinth" stop --yes >/dev/null 2>&1 || true
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n "$coordinator_pid" ]] && kill "$coordinator_pid" 2>/dev/null || true
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
}

make_sandbox mrn-bench
mkdir -p "$sandbox/bin"
ln "$build/src/daemon/marlinthd" "$sandbox/bin/marlinthd" 2>/dev/null || cp "$build/src/daemon/marlinthd" "$sandbox/bin/"
ln "$host" "$sandbox/bin/marlinth-session" 2>/dev/null || cp "$host" "$sandbox/bin/marlinth-session"

start_with_app "$sandbox" "$build"

marlinth="$build/src/cli/marlinth"
pane=$("$marlinth" new-tab -- /bin/cat)
tmux -L "$tmux_socket" -f /dev/null new-session -d -s bench -x 80 -y 24 /bin/cat

json="$sandbox/results.json"
load_before=$(machine_load)
hyperfine -N --warmup 20 --runs "$runs" --export-json "$json" \
  -n true "true" \
  -n marlinth-version "$marlinth --version" \
  -n marlinth-send-text "$marlinth send-text --pane $pane x" \
  -n tmux-send-keys "tmux -L $tmux_socket send-keys -t bench x" \
  -n marlinth-list "$marlinth list --plain" \
  -n tmux-list-panes "tmux -L $tmux_socket list-panes -a" >/dev/null

echo "load before: $load_before; after: $(machine_load)"
echo "shared libraries the client loads: $(ldd "$marlinth" | awk '!/linux-vdso|ld-linux/ {print $1}' | tr '\n' ' ')"
jq -r '
  (.results | map({key: .command, value: .median}) | from_entries) as $t
  | "command                    median (ms) x floor",
    (.results[] | "\(.command | . + (" " * (26 - length)))\(.median * 1000 | . * 1000 | round / 1000 | tostring | . + (" " * (12 - length)))\(.median / $t["true"] | . * 100 | round / 100)"),
    "",
    "send-text / send-keys:        \($t["marlinth-send-text"] / $t["tmux-send-keys"] | . * 100 | round / 100)  (goal <= 0.7)",
    "list --plain / list-panes -a: \($t["marlinth-list"] / $t["tmux-list-panes"] | . * 100 | round / 100)  (goal <= 0.7)",
    "--version / true:             \($t["marlinth-version"] / $t["true"] | . * 100 | round / 100)  (goal <= 1.2)"
' "$json"
