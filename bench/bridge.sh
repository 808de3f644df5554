#!/usr/bin/env bash
# The bridge against ssh itself, over one private sshd on 127.0.0.1 (set up
# as the bridge's end-to-end test does: ed25519 host and user keys made here,
# a free port, UsePAM no), in the same run:
#  - throughput: TOTAL bytes (default 1 GiB) through one bridge channel to a
#    stand-in session endpoint that discards them, and one that echoes them,
#    against `ssh ... 'cat >/dev/null'` and `ssh ... cat` of the same bytes;
#  - latency: p50 and p99 of COUNT (default 10,000) one-byte round trips
#    through the bridge to the echoing endpoint, against a long-lived
#    `ssh ... cat`.
# Goals: throughput at least 0.9x ssh's own; latency p50 at most 1.1x ssh's.
# usage: bash bench/bridge.sh BUILD_DIR   (an optimised build holding src/daemon/marlinthd)
set -euo pipefail
source "$(dirname "$0")/lib/bench_setup.sh"

build=${1:?usage: bash bench/bridge.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
driver="$here/lib/bridge_driver.py"
total=${TOTAL:-1073741824}
count=${COUNT:-10000}

build_targets marlinthd
marlinthd="$build/src/daemon/marlinthd"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
make_sandbox mrn-bridge

ssh_dir="$sandbox/ssh"
mkdir -m 700 "$ssh_dir"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/user_key"
cp "$ssh_dir/user_key.pub" "$ssh_dir/authorized_keys"
[[ $(id -u) == 0 ]] && mkdir -p /run/sshd
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$ssh_dir/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
HostKey $ssh_dir/host_key
AuthorizedKeysFile $ssh_dir/authorized_keys
PidFile $ssh_dir/sshd.pid
UsePAM no
PasswordAuthentication no
StrictModes no
CONFIG
/usr/sbin/sshd -D -e -f "$ssh_dir/sshd_config" -p "$port" 2>"$ssh_dir/sshd.log" &
pids+=($!)
for _ in $(seq 200); do
  (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.05
done

ssh_cmd=(ssh -F /dev/null -p "$port" -i "$ssh_dir/user_key" -o IdentitiesOnly=yes -o BatchMode=yes
         -o "UserKnownHostsFile=$ssh_dir/known_hosts" -o StrictHostKeyChecking=accept-new 127.0.0.1)
bridge=("${ssh_cmd[@]}" "env MARLINTH_INSTANCE=$MARLINTH_INSTANCE XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR XDG_STATE_HOME=$XDG_STATE_HOME $marlinthd bridge")
"${ssh_cmd[@]}" true

mkdir -p -m 700 "$runtime_folder"
start_standin() {  # ID MODE
  python3 "$driver" stand-in "$runtime_folder/$1.sock" "$2" "$total" >"$sandbox/standin-$1" &
  pids+=($!)
  for _ in $(seq 200); do grep -q listening "$sandbox/standin-$1" && return; sleep 0.05; done
}
discard=00000000000000d1
echoing=00000000000000e1
start_standin $discard discard
start_standin $echoing echo

echo "load: $(machine_load)"
printf '%-34s %s\n' "bridge, discarding endpoint" "$(python3 "$driver" bridge-throughput "$total" $discard discard -- "${bridge[@]}")"
printf '%-34s %s\n' "ssh 'cat >/dev/null'" "$(python3 "$driver" ssh-throughput "$total" discard -- "${ssh_cmd[@]}")"
printf '%-34s %s\n' "bridge, echoing endpoint" "$(python3 "$driver" bridge-throughput "$total" $echoing echo -- "${bridge[@]}")"
printf '%-34s %s\n' "ssh cat" "$(python3 "$driver" ssh-throughput "$total" echo -- "${ssh_cmd[@]}")"
printf '%-34s %s\n' "bridge round trips" "$(python3 "$driver" bridge-latency "$count" $echoing -- "${bridge[@]}")"
printf '%-34s %s\n' "ssh cat round trips" "$(python3 "$driver" ssh-latency "$count" -- "${ssh_cmd[@]}")"
