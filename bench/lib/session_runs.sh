# Sourced by the whole-session benchmarks (throughput, notices, blocks). Each run
# starts bash at 80x24 behind one side, types `cat FILE` followed by an end
# marker, and times from typing until an attached client's screen shows the
# marker. Ours: a session host with the session client attached, applying
# every update as a real client does. tmux: a private server (status off)
# with one client attached under `script`, whose output is watched.
#
# `start_session_runs BUILD_DIR PREFIX` builds what is needed, makes a private
# sandbox (in $sandbox, bench_setup.sh) and cleans it up on exit; then `run_ours FILE ID` sets
# ours_s, ours_cpu, ours_thread_cpu and ours_peak_kib, and `run_tmux FILE`
# sets tmux_s and tmux_cpu. TIMEOUT_S bounds every run (default 900).
# Before run_ours, `ours_client_args` may hold more options for our client
# and `ours_thread` name a thread of the session host whose CPU seconds go in
# ours_thread_cpu.
source "$(dirname "${BASH_SOURCE[0]}")/bench_setup.sh"

# The prompt both shells show (screens hold no trailing blank, so it is
# awaited without its space). The command typed never shows the marker
# itself, only its output does, on a line of its own so that it never wraps
# wherever a file left the cursor.
prompt='ready$ '
awaited='ready$'
marker='END-42-MARK'
ticks=$(getconf CLK_TCK)
timeout_s=${TIMEOUT_S:-900}
ours_client_args=()
ours_thread=""

start_session_runs() {
  local build=$1 prefix=$2
  build_targets marlinth-session session_client
  host="$build/src/session/marlinth-session"
  client="$build/bench/session_client/session-client"
  tmux_socket="$prefix-$$"
  host_pid=""
  make_sandbox "$prefix"
  export TERM=xterm-256color
  write_tmux_watch "$sandbox/tmux_watch.py"
}

cleanup() {
  [[ -n "$host_pid" ]] && kill "$host_pid" 2>/dev/null || true
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
}

# The line typed: the file, then the marker on a line of its own.
typed_line() { printf '%s' "cat $1; echo; echo END-\$((6*7))-MARK"; }

# User and system CPU of a process so far, in clock ticks.
cpu_ticks() {
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  set -- $stat
  echo $((${12} + ${13}))
}

# User and system CPU, in clock ticks, of a process's threads of one name.
thread_ticks() {
  local file stat name fields total=0
  for file in /proc/"$1"/task/*/stat; do
    stat=$(<"$file") || continue
    name=${stat#*(}
    name=${name%%)*}
    [[ "$name" == "$2" ]] || continue
    read -r -a fields <<<"${stat##*) }"
    total=$((total + fields[11] + fields[12]))
  done
  echo "$total"
}

# The peak resident memory of a process so far, in KiB.
peak_kib() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }

# Watches a tmux client's output for the marker; prints seconds and the
# server's CPU seconds over the same span.
write_tmux_watch() {
  cat >"$1" <<'EOF'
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
}

run_ours() {
  local file=$1 id=$2 fd line result before after thread_before=0 thread_after=0
  exec {fd}< <(PS1="$prompt" "$host" serve --id "$id" --rows 24 --cols 80 -- bash --norc --noprofile)
  host_pid=$!
  read -r -t 30 line <&"$fd" && [[ "$line" == ready ]] || { echo "the session host did not start: $line" >&2; exit 1; }
  before=$(cpu_ticks "$host_pid")
  [[ -z "$ours_thread" ]] || thread_before=$(thread_ticks "$host_pid" "$ours_thread")
  result=$("$client" throughput --session "$id" --ready "$awaited" --timeout-s "$timeout_s" \
    --type "$(typed_line "$file")" --until "$marker" "${ours_client_args[@]}")
  after=$(cpu_ticks "$host_pid")
  [[ -z "$ours_thread" ]] || thread_after=$(thread_ticks "$host_pid" "$ours_thread")
  ours_peak_kib=$(peak_kib "$host_pid")
  kill "$host_pid" 2>/dev/null || true
  wait "$host_pid" 2>/dev/null || true
  exec {fd}<&-
  host_pid=""
  ours_s=${result#seconds=}
  ours_s=${ours_s%% *}
  ours_cpu=$(awk -v t="$((after - before))" -v hz="$ticks" 'BEGIN { printf "%.2f", t / hz }')
  ours_thread_cpu=$(awk -v t="$((thread_after - thread_before))" -v hz="$ticks" \
    'BEGIN { printf "%.2f", t / hz }')
}

run_tmux() {
  local file=$1 server result
  tmux -L "$tmux_socket" -f /dev/null new-session -d -s bench -x 80 -y 24 \
    "env PS1='$prompt' bash --norc --noprofile" \; set -g status off
  server=$(tmux -L "$tmux_socket" display-message -p '#{pid}')
  result=$(python3 "$sandbox/tmux_watch.py" "$tmux_socket" "$server" \
    "$(typed_line "$file")" "$awaited" "$marker" "$timeout_s")
  tmux -L "$tmux_socket" kill-server 2>/dev/null || true
  tmux_s=${result#seconds=}
  tmux_s=${tmux_s%% *}
  tmux_cpu=${result##*cpu=}
}
