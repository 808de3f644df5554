"""The application's side of `marlinthd bridge` for bench/bridge.sh.

Runs one measurement and prints one line of figures:
  stand-in SOCKET discard|echo   a session endpoint that discards (answering
                                 one byte once TOTAL bytes came) or echoes
  bridge-throughput TOTAL SOCKET_ID MODE -- SSH...   1 GiB through one channel
  bridge-latency COUNT SOCKET_ID -- SSH...           one-byte round trips
  ssh-throughput TOTAL MODE -- SSH...                the same bytes through `cat`
  ssh-latency COUNT -- SSH...                        round trips through `cat`
"""
import os
import socket
import struct
import subprocess
import sys
import threading
import time

CHUNK = 1 << 20
OPEN, OPENED, REFUSED, DATA, CLOSE = 1, 2, 3, 4, 5


def frame(kind, channel, payload=b""):
    return struct.pack("<BII", kind, channel, len(payload)) + payload


def read_exact(stream, n):
    out = bytearray()
    while len(out) < n:
        got = stream.read(n - len(out))
        if not got:
            raise EOFError("the bridge ended")
        out += got
    return bytes(out)


def read_frame(stream):
    kind, channel, length = struct.unpack("<BII", read_exact(stream, 9))
    return kind, channel, read_exact(stream, length)


def standin(path, mode, total):
    if os.path.exists(path):
        os.unlink(path)
    listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    listener.bind(path)
    listener.listen(8)
    print("listening", flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, mode, total), daemon=True).start()


def serve(conn, mode, total):
    seen = 0
    while True:
        data = conn.recv(CHUNK)
        if not data:
            return
        if mode == "echo":
            conn.sendall(data)
        else:
            seen += len(data)
            if seen >= total:
                conn.sendall(b"!")
                seen = 0


def start_bridge(ssh_args, session_id):
    proc = subprocess.Popen(ssh_args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    proc.stdin.write(frame(OPEN, 1, b"\x01" + struct.pack("<Q", session_id)))
    kind, _, payload = read_frame(proc.stdout)
    if kind != OPENED:
        raise SystemExit("channel refused: " + payload.decode(errors="replace"))
    return proc


def bridge_throughput(total, session_id, mode, ssh_args):
    proc = start_bridge(ssh_args, session_id)
    block = os.urandom(CHUNK)
    want = total if mode == "echo" else 1
    got = [0]

    def reader():
        while got[0] < want:
            kind, _, payload = read_frame(proc.stdout)
            if kind == DATA:
                got[0] += len(payload)

    thread = threading.Thread(target=reader)
    start = time.monotonic()
    thread.start()
    sent = 0
    while sent < total:
        proc.stdin.write(frame(DATA, 1, block))
        sent += CHUNK
    thread.join()
    seconds = time.monotonic() - start
    proc.stdin.close()
    proc.wait()
    print(f"{total / seconds / 1e6:.1f} MB/s")


def bridge_latency(count, session_id, ssh_args):
    proc = start_bridge(ssh_args, session_id)
    times = []
    for _ in range(count):
        start = time.monotonic()
        proc.stdin.write(frame(DATA, 1, b"x"))
        while True:
            kind, _, payload = read_frame(proc.stdout)
            if kind == DATA and payload:
                break
        times.append(time.monotonic() - start)
    proc.stdin.close()
    proc.wait()
    print_latency(times)


def ssh_throughput(total, mode, ssh_args):
    remote = ["cat"] if mode == "echo" else ["cat >/dev/null"]
    proc = subprocess.Popen(ssh_args + remote, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, bufsize=0)
    block = os.urandom(CHUNK)
    got = [0]

    def reader():
        while True:
            data = proc.stdout.read(CHUNK)
            if not data:
                return
            got[0] += len(data)

    thread = threading.Thread(target=reader)
    start = time.monotonic()
    thread.start()
    sent = 0
    while sent < total:
        proc.stdin.write(block)
        sent += CHUNK
    proc.stdin.close()
    thread.join()
    proc.wait()
    seconds = time.monotonic() - start
    print(f"{total / seconds / 1e6:.1f} MB/s")


def ssh_latency(count, ssh_args):
    proc = subprocess.Popen(ssh_args + ["cat"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, bufsize=0)
    times = []
    for _ in range(count):
        start = time.monotonic()
        proc.stdin.write(b"x")
        read_exact(proc.stdout, 1)
        times.append(time.monotonic() - start)
    proc.stdin.close()
    proc.wait()
    print_latency(times)


def print_latency(times):
    times.sort()
    p50 = times[len(times) // 2] * 1e6
    p99 = times[min(len(times) - 1, len(times) * 99 // 100)] * 1e6
    print(f"p50 {p50:.0f} us, p99 {p99:.0f} us")


def main():
    args = sys.argv[1:]
    split = args.index("--") if "--" in args else len(args)
    ssh_args = args[split + 1:]
    what, rest = args[0], args[1:split]
    if what == "stand-in":
        standin(rest[0], rest[1], int(rest[2]) if len(rest) > 2 else 0)
    elif what == "bridge-throughput":
        bridge_throughput(int(rest[0]), int(rest[1], 16), rest[2], ssh_args)
    elif what == "bridge-latency":
        bridge_latency(int(rest[0]), int(rest[1], 16), ssh_args)
    elif what == "ssh-throughput":
        ssh_throughput(int(rest[0]), rest[1], ssh_args)
    elif what == "ssh-latency":
        ssh_latency(int(rest[0]), ssh_args)


if __name__ == "__main__":
    main()
