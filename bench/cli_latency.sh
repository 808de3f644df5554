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
# mean by more than the differences measured. The commands take turns over
# ROUNDS rounds (default 10) of RUNS/ROUNDS runs each, rounded up (RUNS
# default 300), the order turned round every round, and a figure is the
# median of its rounds' medians: run one after the other, each command met
# its own stretch of the machine's drift, and the same build's ratios swung
# by a fifth from run to run. Each ratio shows its lowest and highest round
# beside it.
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"
source "$(dirname "$0")/lib/coordinator_app.sh"

build=${1:?usage: bash bench/cli_latency.sh BUILD_DIR}
runs=${RUNS:-300}
rounds=${ROUNDS:-10}
# At least one run a round: hyperfine never ends when asked for none.
per_round=$(((runs + rounds - 1) / rounds))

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

names=(true marlinth-version marlinth-send-text tmux-send-keys marlinth-list tmux-list-panes)
commands=("true" "$marlinth --version" "$marlinth send-text --pane $pane x"
  "tmux -L $tmux_socket send-keys -t bench x" "$marlinth list --plain"
  "tmux -L $tmux_socket list-panes -a")
load_before=$(machine_load)
for ((round = 0; round < rounds; round++)); do
  args=()
  for ((i = 0; i < ${#names[@]}; i++)); do
    ((round % 2)) && j=$((${#names[@]} - 1 - i)) || j=$i
    args+=(-n "${names[j]}" "${commands[j]}")
  done
  hyperfine -N --warmup 5 --runs "$per_round" \
    --export-json "$sandbox/round-$round.json" "${args[@]}" >/dev/null
done

echo "load before: $load_before; after: $(machine_load)"
echo "shared libraries the client loads: $(ldd "$marlinth" | awk '!/linux-vdso|ld-linux/ {print $1}' | tr '\n' ' ')"
jq -rs '
  # The median of bench_setup.sh: of an even count, the lower middle one.
  def median: sort | .[(length - 1) / 2 | floor];
  def rounded: . * 100 | round / 100;
  # Each round as {command: its median}; a figure is the median over rounds.
  (map(.results | map({key: .command, value: .median}) | from_entries)) as $rounds
  | ($rounds[0] | keys_unsorted | map({key: ., value: ([$rounds[][.]] | median)})
     | from_entries) as $t
  | def ratio($a; $b): ([$rounds[] | .[$a] / .[$b]] | sort) as $r
      | "\($t[$a] / $t[$b] | rounded)  (rounds \($r[0] | rounded)-\($r[-1] | rounded))";
  "command                    median (ms) x floor",
    ($t | to_entries[] | "\(.key | . + (" " * (26 - length)))\(.value * 1000 | . * 1000 | round / 1000 | tostring | . + (" " * (12 - length)))\(.value / $t["true"] | rounded)"),
    "",
    "send-text / send-keys:        \(ratio("marlinth-send-text"; "tmux-send-keys"))  (goal <= 0.7)",
    "list --plain / list-panes -a: \(ratio("marlinth-list"; "tmux-list-panes"))  (goal <= 0.7)",
    "--version / true:             \(ratio("marlinth-version"; "true"))  (goal <= 1.2)"
' "$sandbox"/round-*.json
