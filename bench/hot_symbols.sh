#!/usr/bin/env bash
# Writes src/cli/hot_symbols.txt and src/session/hot_symbols.txt: the
# functions the client and the session host run in their common work, which
# the release link places side by side. A client command is over in a few
# milliseconds, most of them page faults on code scattered over the program;
# an idle host keeps every page it touched at start. The kernel maps a
# program's code 64 KB at a time, so the functions every command runs come
# first, then those fewer commands share, and each command's own lie
# together: one command touches as few 64 KB stretches as it can. Functions
# missing from
# the lists (new or renamed since they were written) still link, only
# elsewhere, so the lists need writing again only when code moves a lot.
# Both programs run under callgrind: the client's commands against a live
# coordinator, test application and pane; a host serving bash with shell
# integration through output, a client's text and a screen read, then its end.
# usage: bash bench/hot_symbols.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# Needs valgrind.
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"
source "$(dirname "$0")/lib/coordinator_app.sh"

build=${1:?usage: bash bench/hot_symbols.sh BUILD_DIR}
repo=$(cd "$(dirname "$0")/.." && pwd)

build_targets marlinth marlinthd marlinth-session fake_app session_client
marlinth="$build/src/cli/marlinth"
host="$build/src/session/marlinth-session"
client="$build/bench/session_client/session-client"

coordinator_pid="" app_pid="" host_pid=""
cleanup() {
  "$marlinth" stop --yes >/dev/null 2>&1 || true
  for pid in $app_pid $coordinator_pid $host_pid; do kill "$pid" 2>/dev/null || true; done
}

make_sandbox mrn-hot
mkdir -p "$sandbox/bin" "$sandbox/profiles"
cp "$build/src/daemon/marlinthd" "$host" "$sandbox/bin/"

# Profiles are numbered in the order they run, which the lists' order uses.
profiles_run=0
profiled() {
  profiles_run=$((profiles_run + 1))
  valgrind --tool=callgrind --demangle=no \
    --callgrind-out-file="$sandbox/profiles/$1.$(printf %02d "$profiles_run")" "${@:2}"
}

# The client: the commands scripts and agents run most, each from its start,
# the most common first.
start_with_app "$sandbox" "$build"
pane=$("$marlinth" new-tab -- /bin/cat)
profiled client "$marlinth" --version >/dev/null
profiled client "$marlinth" help >/dev/null
profiled client "$marlinth" send-text --pane "$pane" x 2>/dev/null
profiled client "$marlinth" send-text --pane "$pane" --enter x 2>/dev/null
profiled client "$marlinth" list --plain >/dev/null 2>&1
profiled client "$marlinth" list >/dev/null 2>&1
profiled client "$marlinth" status --pane "$pane" working 2>/dev/null
profiled client "$marlinth" notify --pane "$pane" hello 2>/dev/null
profiled client "$marlinth" new-tab -- /bin/cat >/dev/null 2>&1

# The session host: start, output, a client's text, a screen read, the end.
id=00000000000000b1
exec {host_out}< <(profiled host "$host" serve --id "$id" --rows 24 --cols 80 --shell-integration \
  -- /bin/bash 2>/dev/null)
host_pid=$!
read -r -t 120 line <&"$host_out" && [[ "$line" == ready ]] ||
  { echo "the session host did not start" >&2; exit 1; }
"$client" throughput --session "$id" --type 'seq 3000; echo hot-done' --until hot-done \
  --timeout-s 300 >/dev/null
"$marlinth" send-text --pane "$id" --enter 'echo typed' 2>/dev/null
"$client" screen --session "$id" --until typed --timeout-s 300 >/dev/null
kill -TERM "$host_pid"
wait "$host_pid" 2>/dev/null || true
host_pid=""

# Each list: the functions of the program's own file that ran. Those run by
# more of the profiled commands come first; among those run by as many, the
# ones of the earliest command, and among those, the functions of one set of
# commands together, by name, so a new list differs from the old one only
# where the code did.
write_list() {
  local program=$1 out=$2
  shift 2
  python3 - "$program" "$@" >"$out" <<'EOF'
import re, sys
program, files = sys.argv[1], sorted(sys.argv[2:])
runs_of = {}
for run, path in enumerate(files):
    objects, functions, current = {}, {}, None
    for line in open(path, errors="replace"):
        match = re.match(r"^(ob|cob|fn|cfn|fi|fe)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if not match:
            continue
        kind, number, name = match.groups()
        if kind in ("ob", "cob"):
            if name is not None:
                objects[number] = name
            if kind == "ob":
                current = objects.get(number)
        elif kind in ("fn", "cfn"):
            if name is not None:
                functions[number] = name
            if kind == "fn" and current == program and not functions[number].startswith("0x"):
                runs_of.setdefault(functions[number], set()).add(run)
print("# Functions placed side by side in the release link; written by bench/hot_symbols.sh.")
for name in sorted(runs_of, key=lambda name: (-len(runs_of[name]), sorted(runs_of[name]), name)):
    print(name)
EOF
}
write_list "$build/src/cli/marlinth" "$repo/src/cli/hot_symbols.txt" "$sandbox"/profiles/client.*
write_list "$host" "$repo/src/session/hot_symbols.txt" "$sandbox"/profiles/host.*
wc -l "$repo/src/cli/hot_symbols.txt" "$repo/src/session/hot_symbols.txt"
