#!/usr/bin/env python3
"""Writes the first BYTES (or a little more, to a line's end) of a benchmark
corpus to stdout, made by the corpora's own generator with its seed, LF as
the tty sends it (CRLF).
usage: corpus_sample.py a|b|c|d BYTES"""
import os, random, sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "lib"))
import gen_corpora as g  # noqa: E402

seed, line = {"a": (1001, g.line_a), "b": (1002, g.line_b), "c": (1003, g.line_c),
              "d": (1004, g.frame_d)}[sys.argv[1]]
rng = random.Random(seed)
parts, size = [], 0
while size < int(sys.argv[2]):
    part = line(rng).encode()
    parts.append(part)
    size += len(part)
sys.stdout.buffer.write(b"".join(parts).replace(b"\n", b"\r\n"))
