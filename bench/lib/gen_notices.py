"""Writes the notice floods of bench/session_notices.sh into a folder, each
with a plain-text twin of the same byte count (its floor).

usage: python3 gen_notices.py FOLDER COUNT
  osc9.txt      COUNT OSC 9 notifications, each with a 70-byte text line
  status.txt    COUNT OSC 7501 working reports, each under its own id
  progress.txt  COUNT OSC 9;4 progress reports, the percent stepping 0-100
  NAME.plain    80-column lines of plain text, as many bytes as NAME.txt
"""
import base64
import os
import sys

TEXT_BYTES = 70


def notice_text(n):
    text = f"build step {n:06d} finished: all checks passed, nothing to report"
    return text.ljust(TEXT_BYTES, ".")[:TEXT_BYTES]


def osc9(n):
    return f"\x1b]9;{notice_text(n)}\x07"


def status(n):
    title = base64.b64encode(f"task {n}".encode()).decode()
    return f"\x1b]7501;state=working:id=bench/task-{n}:app=bench:title={title}\x1b\\"


def progress(n):
    return f"\x1b]9;4;1;{n % 101}\x07"


def plain(size):
    line = ("the quick brown fox jumps over the lazy dog " * 2)[:79] + "\n"
    whole, rest = divmod(size, len(line))
    return line * whole + line[:rest]


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    for name, make in (("osc9", osc9), ("status", status), ("progress", progress)):
        flood = "".join(make(n) for n in range(count)).encode()
        with open(os.path.join(folder, name + ".txt"), "wb") as out:
            out.write(flood)
        with open(os.path.join(folder, name + ".plain"), "wb") as out:
            out.write(plain(len(flood)).encode())


if __name__ == "__main__":
    main()
