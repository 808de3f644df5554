#!/usr/bin/env python3
"""A corpus cut into command blocks, and the same text without marks.

Every 10 lines of the corpus become the output of one command: a prompt and
a command line, then the lines, as a shell with the integration writes them
(OSC 133 A, B, C and D). The unmarked copy has the same prompt and command
lines with no marks, so both show the same text.
usage: gen_blocks.py CORPUS MARKED UNMARKED
"""
import sys

LINES_PER_BLOCK = 10
PROMPT_START, COMMAND_START = b"\x1b]133;A\x07", b"\x1b]133;B\x07"
OUTPUT_START, FINISHED = b"\x1b]133;C\x07", b"\x1b]133;D;0\x07"


def main():
    corpus, marked_path, unmarked_path = sys.argv[1:4]
    with open(corpus, "rb") as source, open(marked_path, "wb") as marked, \
            open(unmarked_path, "wb") as unmarked:
        lines = []
        block = 0
        for line in source:
            lines.append(line)
            if len(lines) < LINES_PER_BLOCK:
                continue
            write_block(marked, unmarked, block, b"".join(lines))
            lines.clear()
            block += 1
        if lines:
            write_block(marked, unmarked, block, b"".join(lines))


def write_block(marked, unmarked, block, output):
    command = b"cat part-%d" % block
    marked.write(PROMPT_START + b"$ " + COMMAND_START + command + b"\n" + OUTPUT_START + output
                 + FINISHED)
    unmarked.write(b"$ " + command + b"\n" + output)


if __name__ == "__main__":
    main()
