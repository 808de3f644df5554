#!/usr/bin/env bash
# Output throughput of a whole session, side by side with tmux 3.3a in the
# same run: bash at 80x24 runs `cat` of each corpus and then prints an end
# marker; the time counts from typing the command until an attached client's
# screen shows the marker. Ours: a session host with the session client
# attached, applying every update as a real client does. tmux: a private
# server (status off) with one client attached under `script`, whose output
# is watched for the marker. Also the CPU seconds our session host and the
# tmux server used meanwhile (the shell and `cat` are not counted).
# Goals: (a) plain ASCII ties tmux on time with at most half its CPU;
# (b) coloured and (d) TUI at least 2x faster than tmux; (c) Unicode 4x.
# usage: bash bench/session_throughput.sh BUILD_DIR   (a Release build with -DMARLINTH_BENCH=ON)
# CORPORA=DIR reuses corpora made by gen_corpora.py (else about 270 MB are
# generated into a temporary folder); ONLY="a c" picks corpora; RUNS=N
# runs each side N times (default 3) and shows the median run.
set -euo pipefail
source "$(dirname "$0")/lib/private_folders.sh"

build=${1:?usage: bash bench/session_throughput.sh BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
generator="$here/../../shared/bench/gen_corpora.py"
timeout_s=${TIMEOUT_S:-900}
runs=${RUNS:-3}

if ! built=$(cmake --build "$build" --target marlinth-session session_client 2>&1); then
  echo "$built" >&2
  exit 1
fi
host="$build/src/session/marlinth-session"
client="$build/bench/session_client/session-client"

sandbox=$(mktemp -d /tmp/mrn-tput-XXXXXX)
tmux_socket="mrn-tput-$$"
host_pid=""
cleanup() {
  [[ -n "$host_pid" ]] && kill "$host_pid" 2>/dev/null || true
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  rm -rf "$sandbox"
}
trap cleanup EXIT

use_private_folders "$sandbox"
export TERM=xterm-256color

names=(a_ascii b_sgr c_unicode d_tui)
letters=${ONLY:-a b c d}
corpora=${CORPORA:-$sandbox/corpora}
mkdir -p "$corpora"
corpora=$(cd "$corpora" && pwd)
missing=()
for name in "${names[@]}"; do
  letter=${name%%_*}
  [[ " $letters " == *" $letter "* && ! -f "$corpora/$name.txt" ]] && missing+=("$letter")
done
((${#missing[@]} == 0)) || python3 "$generator" "$corpora" "${missing[@]}" >/dev/null

# The prompt both shells show (screens hold no trailing blank, so it is
# awaited without its space). The command typed never shows the marker
# itself, only its output does, on a line of its own so that it never wraps
# wherever a corpus left the cursor.
prompt='ready$ '
awaited='ready$'
marker='END-42-MARK'
ticks=$(getconf CLK_TCK)

# User and system CPU of a process so far, in clock ticks.
cpu_ticks() {
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  set -- $stat
  echo $((${12} + ${13}))
}

# Watches a tmux client's output for the marker; prints seconds and the
# server's CPU seconds over the same span.
cat >"$sandbox/tmux_watch.py" <<'EOF'
import os, select, subprocess, sys, time

socket, server, line, prompt, marker, timeout = sys.argv[1:7]
prompt, marker, timeout = prompt.encode(), marker.encode(), float(timeout)

def cpu(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

attach = f"stty rows 24 cols 80; exec tmux -L {socket} attach -t bench"
client = subprocess.Popen(["script", "-q", "-c", attach, "/dev/null"],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE)
out = client.stdout.fileno()

def read_until(needle, deadline):
    keep = b""
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            sys.exit(f"tmux: {needle.decode()} did not show in time")
        ready, _, _ = select.select([out], [], [], left)
        if not ready:
            continue
        chunk = os.read(out, 1 << 16)
        if not chunk:
            sys.exit("tmux: the client ended")
        seen = keep + chunk
        if needle in seen:
            return
        keep = seen[len(seen) - len(needle) + 1:]

deadline = time.monotonic() + timeout
read_until(prompt, deadline)
start, cpu_start = time.monotonic(), cpu(server)
client.stdin.write(line.encode() + b"\r")
client.stdin.flush()
read_until(marker, deadline)
print(f"seconds={time.monotonic() - start:.3f} cpu={cpu(server) - cpu_start:.2f}")
client.kill()
client.wait()
EOF

# Each sets its figures: ours_s and ours_cpu, tmux_s and tmux_cpu.
run_ours() {
  local corpus=$1 id=$2 fd line result before after
  exec {fd}< <(PS1="$prompt" "$host" serve --id "$id" --rows 24 --cols 80 -- bash --norc --noprofile)
  host_pid=$!
  read -r -t 30 line <&"$fd" && [[ "$line" == ready ]] || { echo "the session host did not start: $line" >&2; exit 1; }
  before=$(cpu_ticks "$host_pid")
  result=$("$client" throughput --session "$id" --ready "$awaited" --timeout-s "$timeout_s" \
    --type "cat $corpus; echo; echo END-\$((6*7))-MARK" --until "$marker")
  after=$(cpu_ticks "$host_pid")
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  exec {fd}<&-
  host_pid=""
  ours_s=${result#seconds=}
  ours_s=${ours_s%% *}
  ours_cpu=$(awk -v t="$((after - before))" -v hz="$ticks" 'BEGIN { printf "%.2f", t / hz }')
}

run_tmux() {
  local corpus=$1 server result
  tmux -L "$tmux_socket" -f /dev/null new-session -d -s bench -x 80 -y 24 \
    "env PS1='$prompt' bash --norc --noprofile" \; set -g status off
  server=$(tmux -L "$tmux_socket" display-message -p '#{pid}')
  result=$(python3 "$sandbox/tmux_watch.py" "$tmux_socket" "$server" \
    "cat $corpus; echo; echo END-\$((6*7))-MARK" "$awaited" "$marker" "$timeout_s")
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  tmux_s=${result#seconds=}
  tmux_s=${tmux_s%% *}
  tmux_cpu=${result##*cpu=}
}

# The middle of the runs by time, with that run's CPU.
median() { sort -n | awk '{ line[NR] = $0 } END { print line[int((NR + 1) / 2)] }'; }

echo "== session throughput, bash at 80x24: cat CORPUS; time until the attached client shows the end marker"
echo "   (median of $runs runs each)"
printf '%-15s %9s %9s %9s  %9s %9s %9s  %s\n' corpus "ours s" "tmux s" speedup \
  "host cpu" "tmux cpu" "cpu/tmux" goal
n=1
for name in "${names[@]}"; do
  letter=${name%%_*}
  [[ " $letters " == *" $letter "* ]] || continue
  corpus="$corpora/$name.txt"
  ours="" theirs=""
  for ((run = 0; run < runs; run++)); do
    run_ours "$corpus" "$(printf '%016x' "$n")"
    run_tmux "$corpus"
    n=$((n + 1))
    ours+="$ours_s $ours_cpu"$'\n'
    theirs+="$tmux_s $tmux_cpu"$'\n'
  done
  read -r ours_s ours_cpu <<<"$(printf '%s' "$ours" | median)"
  read -r tmux_s tmux_cpu <<<"$(printf '%s' "$theirs" | median)"
  case $letter in
    a) goal="speedup >= 1, cpu/tmux <= 0.5" ;;
    b | d) goal="speedup >= 2" ;;
    c) goal="speedup >= 4" ;;
  esac
  awk -v n="$name" -v o="$ours_s" -v t="$tmux_s" -v oc="$ours_cpu" -v tc="$tmux_cpu" -v g="$goal" \
    'BEGIN { printf "%-15s %9.3f %9.3f %8.2fx  %9.2f %9.2f %9.2f  %s\n", n, o, t, t / o, oc, tc, (tc > 0 ? oc / tc : 0), g }'
done
