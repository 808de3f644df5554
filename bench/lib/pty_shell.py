"""Drives one shell in a pseudo-terminal for bench/shell_integration.sh.

usage: pty_shell.py startup|prompts COUNT PROGRAM [ARG...]
The environment is the shell's. The shell's rc files print the marker prompt
"mrn-ready> "; MRN_PROBE=PROGRAM in the environment makes the driver run
PROGRAM --version before each start, as the session host's bash probe does. Prints one time in seconds per start (startup), or the time of
COUNT empty commands (prompts).
"""
import os
import pty
import select
import subprocess
import sys
import time

MARKER = b"mrn-ready> "


def wait_for(fd, count, buffer):
    """Reads until the marker was seen `count` more times; gives the rest."""
    seen = 0
    while True:
        found = buffer.find(MARKER)
        if found >= 0:
            buffer = buffer[found + len(MARKER):]
            seen += 1
            if seen == count:
                return buffer
            continue
        ready, _, _ = select.select([fd], [], [], 30)
        if not ready:
            sys.exit("pty_shell.py: the shell went quiet")
        buffer += os.read(fd, 65536)


def start(argv, probe):
    if probe:
        subprocess.run([probe, "--version"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(argv[0], argv)
    return pid, fd


def stop(pid, fd):
    os.write(fd, b"exit\r")
    try:
        while os.read(fd, 65536):
            pass
    except OSError:
        pass
    os.waitpid(pid, 0)
    os.close(fd)


def main():
    mode, count, argv = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    probe = os.environ.get("MRN_PROBE")
    if mode == "startup":
        for _ in range(count):
            began = time.perf_counter()
            pid, fd = start(argv, probe)
            wait_for(fd, 1, b"")
            print(f"{time.perf_counter() - began:.6f}")
            stop(pid, fd)
    else:
        pid, fd = start(argv, None)
        rest = wait_for(fd, 1, b"")
        began = time.perf_counter()
        for _ in range(count):
            os.write(fd, b"\r")
            rest = wait_for(fd, 1, rest)
        print(f"{time.perf_counter() - began:.6f}")
        stop(pid, fd)


main()
