"""Drives one shell in a pseudo-terminal for bench/shell_integration.sh.

usage: pty_shell.py startup|prompts COUNT PROGRAM [ARG...]
       pty_shell.py turns COUNT -- PROGRAM [ARG...] [-- PROGRAM [ARG...]]...
The environment is the shell's. The shell's rc files print the marker prompt
"mrn-ready> "; MRN_PROBE=PROGRAM in the environment makes the driver do
before each start what the session host does for bash: look for PROGRAM's
file (device, inode, size, modification and change times) among the answers
kept in the file MRN_PROBE_KEPT, and run PROGRAM --version (keeping its
answer there) only when it is not found.
Prints, per start (startup) or for COUNT empty commands (prompts), the time
in seconds and the CPU seconds the shell spent (the probe's included, and
those of the shell's children that ended), separated by a blank. Wall time
on a shared machine follows its load; the CPU time much less so.
turns runs the shells side by side and gives each an empty command in turn,
COUNT times, so that whatever else runs meets them alike; it prints a line
per shell, in the order given: COUNT times the median prompt's time (a
prompt that another program's time slice held up counts no more than any
other) and the CPU seconds the shell spent over its COUNT prompts.
"""
import os
import pty
import select
import sys
import time

MARKER = b"mrn-ready> "
CLOCK_TICK = os.sysconf("SC_CLK_TCK")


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


def cpu_seconds(pid):
    """The CPU time of the process (all its threads, in nanoseconds through
    its CPU clock) and of its children that ended (in clock ticks)."""
    own = time.clock_gettime(((~pid) << 3) | 2)  # the process's CPUCLOCK_SCHED
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    children = (int(fields[13]) + int(fields[14])) / CLOCK_TICK  # cutime, cstime
    return own + children


def probe_cpu(probe, kept):
    """Runs the probe as the session host does and gives its CPU seconds."""
    if not probe:
        return 0.0
    info = os.stat(probe)
    key = f"{info.st_dev} {info.st_ino} {info.st_size} {info.st_mtime_ns} {info.st_ctime_ns} "
    try:
        with open(kept) as answers:
            if any(line.startswith(key) for line in answers):
                return 0.0
    except FileNotFoundError:
        pass
    null = os.open(os.devnull, os.O_WRONLY)
    pid = os.posix_spawn(probe, [probe, "--version"], os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
    os.close(null)
    _, _, usage = os.wait4(pid, 0)
    with open(kept, "a") as answers:
        answers.write(f"{key}5\n")
    return usage.ru_utime + usage.ru_stime


def start(argv):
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


def commands(words):
    """Splits "-- PROGRAM [ARG...] -- PROGRAM [ARG...]" into argument lists."""
    found = []
    for word in words:
        if word == "--":
            found.append([])
        else:
            found[-1].append(word)
    return found


def turns(count, argvs):
    shells = [start(argv) for argv in argvs]
    rests = [wait_for(fd, 1, b"") for _, fd in shells]
    cpu_before = [cpu_seconds(pid) for pid, _ in shells]
    times = [[] for _ in shells]
    for turn in range(count):
        for at in range(len(shells)):
            index = (turn + at) % len(shells)
            fd = shells[index][1]
            began = time.perf_counter()
            os.write(fd, b"\r")
            rests[index] = wait_for(fd, 1, rests[index])
            times[index].append(time.perf_counter() - began)
    for index, (pid, fd) in enumerate(shells):
        prompt = sorted(times[index])[count // 2]
        print(f"{prompt * count:.6f} {cpu_seconds(pid) - cpu_before[index]:.6f}")
        stop(pid, fd)


def main():
    mode, count, argv = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    if mode == "turns":
        turns(count, commands(argv))
        return
    probe, kept = os.environ.get("MRN_PROBE"), os.environ.get("MRN_PROBE_KEPT")
    if mode == "startup":
        for _ in range(count):
            began = time.perf_counter()
            probed = probe_cpu(probe, kept)
            pid, fd = start(argv)
            wait_for(fd, 1, b"")
            print(f"{time.perf_counter() - began:.6f} {probed + cpu_seconds(pid):.6f}")
            stop(pid, fd)
    else:
        pid, fd = start(argv)
        rest = wait_for(fd, 1, b"")
        began, cpu_before = time.perf_counter(), cpu_seconds(pid)
        for _ in range(count):
            os.write(fd, b"\r")
            rest = wait_for(fd, 1, rest)
        print(f"{time.perf_counter() - began:.6f} {cpu_seconds(pid) - cpu_before:.6f}")
        stop(pid, fd)


main()
