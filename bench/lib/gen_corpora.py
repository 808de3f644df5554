#!/usr/bin/env python3
"""Deterministic benchmark corpora for terminal benchmarks.

Files use LF line endings (what `cat` emits); the emulator feeders apply the
tty's ONLCR (LF -> CRLF) before timing.  Sizes are in 10^6-byte MB; each
corpus stops at the first line boundary at or past its target.
usage: gen_corpora.py OUTDIR [a b c d]
"""
import hashlib, os, random, sys

OUT = sys.argv[1] if len(sys.argv) > 1 else "corpora"
MB = 1_000_000
E = "\x1b"

WORDS = ("the of and to in is it that for on was with as by at from this have "
         "not are but or be one had word were all we when your can said there "
         "use an each which she do how their if will up other about out many "
         "then them these so some her would make like him into time has look "
         "two more write go see number no way could people my than first water "
         "been call who oil its now find long down day did get come made may "
         "part build kernel buffer socket thread memory parser screen cursor "
         "scroll region width height render client server session window pane "
         "error warning note include struct const static inline return void").split()


def write_corpus(name, target, seed, gen_line):
    rng = random.Random(seed)
    path = os.path.join(OUT, name)
    total = 0
    buf = []
    bufsize = 0
    with open(path, "wb") as f:
        while total < target:
            b = gen_line(rng).encode("utf-8")
            buf.append(b)
            bufsize += len(b)
            total += len(b)
            if bufsize > 1 << 20:
                f.write(b"".join(buf)); buf = []; bufsize = 0
        f.write(b"".join(buf))
    h = hashlib.sha256(open(path, "rb").read()).hexdigest()[:16]
    print(f"{name}: {total} bytes sha256[:16]={h}")


# (a) plain ASCII lines, 40..100 chars (mean ~70)
def line_a(rng):
    n = rng.randint(40, 100)
    s = []
    ln = 0
    while ln < n:
        w = rng.choice(WORDS)
        s.append(w); ln += len(w) + 1
    line = " ".join(s)[:n]
    return line + "\n"


# (b) SGR-heavy: ls --color, gcc diagnostics, grep --color, 256/truecolour syntax
LS_COL = ["01;34", "01;32", "01;36", "01;31", "01;35", "00", "40;31;01", "30;42", "01;33"]
EXT = [".c", ".h", ".o", ".tar.gz", ".png", ".sh", ".py", ".md", ""]


def fname(rng):
    return rng.choice(WORDS) + rng.choice(["_", "-", ""]) + rng.choice(WORDS) + rng.choice(EXT)


def line_b(rng):
    k = rng.random()
    if k < 0.30:  # ls --color=always -C
        parts = []
        for _ in range(rng.randint(3, 6)):
            n = fname(rng)
            parts.append(f"{E}[0m{E}[{rng.choice(LS_COL)}m{n}{E}[0m" + " " * rng.randint(1, 6))
        return "".join(parts) + "\n"
    if k < 0.55:  # gcc -fdiagnostics-color
        f = fname(rng); l = rng.randint(1, 9999); c = rng.randint(1, 80)
        kind = rng.choice([("01;31", "error"), ("01;35", "warning"), ("01;36", "note")])
        w = rng.choice(WORDS)
        if rng.random() < 0.5:
            return (f"{E}[01m{E}[K{f}:{l}:{c}:{E}[m{E}[K {E}[{kind[0]}m{E}[K{kind[1]}:{E}[m{E}[K "
                    f"expected {E}[01m{E}[K';'{E}[m{E}[K before {E}[01m{E}[K'{w}'{E}[m{E}[K\n")
        return (f" {l:5d} |   int {w} = {E}[01;31m{E}[K{rng.choice(WORDS)}{E}[m{E}[K("
                f"{rng.choice(WORDS)}, {rng.randint(0, 99)});\n")
    if k < 0.75:  # grep --color=always -n
        f = fname(rng); w = rng.choice(WORDS)
        return (f"{E}[35m{E}[K{f}{E}[m{E}[K{E}[36m{E}[K:{E}[m{E}[K{E}[32m{E}[K{rng.randint(1, 9999)}"
                f"{E}[m{E}[K{E}[36m{E}[K:{E}[m{E}[K  {rng.choice(WORDS)} {E}[01;31m{E}[K{w}{E}[m{E}[K "
                f"{rng.choice(WORDS)} {rng.choice(WORDS)}\n")
    # syntax highlighter (bat/delta style): 256-colour and truecolour per token
    out = []
    for _ in range(rng.randint(5, 10)):
        if rng.random() < 0.5:
            out.append(f"{E}[38;5;{rng.randint(16, 231)}m")
        else:
            out.append(f"{E}[38;2;{rng.randint(0, 255)};{rng.randint(0, 255)};{rng.randint(0, 255)}m")
        if rng.random() < 0.2:
            out.append(f"{E}[1m")
        out.append(rng.choice(WORDS) + rng.choice([" ", "(", ", ", ".", " = "]))
    return "".join(out) + f"{E}[0m\n"


# (c) mixed CJK / emoji / combining UTF-8
def cjk(rng):
    return chr(rng.randint(0x4E00, 0x9FFF))


def hira(rng):
    return chr(rng.randint(0x3041, 0x3096))


def hangul(rng):
    return chr(rng.randint(0xAC00, 0xD7A3))


EMOJI_SIMPLE = list(range(0x1F300, 0x1F5FF)) + list(range(0x1F600, 0x1F64F)) + list(range(0x1F680, 0x1F6C5))
ZWJ = ["\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F469\u200D\U0001F4BB",
       "\U0001F3F3\uFE0F\u200D\U0001F308", "\U0001F441\uFE0F\u200D\U0001F5E8\uFE0F"]


def emoji(rng):
    r = rng.random()
    if r < 0.6:
        return chr(rng.choice(EMOJI_SIMPLE))
    if r < 0.75:
        return chr(rng.choice(EMOJI_SIMPLE)) + chr(rng.randint(0x1F3FB, 0x1F3FF))  # skin tone
    if r < 0.9:
        return rng.choice(["\u2764", "\u263A", "\u2600", "\u270C"]) + "\uFE0F"  # VS16
    return rng.choice(ZWJ)


def combining(rng):
    base = rng.choice("aeiouAEIOUnczs")
    return base + "".join(chr(rng.randint(0x0300, 0x036F)) for _ in range(rng.randint(1, 3)))


def line_c(rng):
    out = []
    for _ in range(rng.randint(8, 45)):
        r = rng.random()
        if r < 0.35:
            out.append("".join(cjk(rng) for _ in range(rng.randint(1, 4))))
        elif r < 0.45:
            out.append("".join(hira(rng) for _ in range(rng.randint(1, 4))))
        elif r < 0.55:
            out.append("".join(hangul(rng) for _ in range(rng.randint(1, 3))))
        elif r < 0.70:
            out.append(emoji(rng))
        elif r < 0.85:
            out.append(combining(rng))
        else:
            out.append(rng.choice(WORDS))
        out.append(rng.choice(["", " ", "、", "。", ", "]))
    return "".join(out) + "\n"


# (d) full-screen TUI redraws for 80x24 (htop/vim-like): CSI H moves, EL, colours
ROWS, COLS = 24, 80


def sgr(rng):
    r = rng.random()
    if r < 0.4:
        return f"{E}[{rng.choice(['0', '1', '7', '0;1', '22', '27'])};{rng.randint(30, 37)};{rng.randint(40, 47)}m"
    if r < 0.8:
        return f"{E}[38;5;{rng.randint(0, 255)};48;5;{rng.randint(0, 255)}m"
    return f"{E}[38;2;{rng.randint(0, 255)};{rng.randint(0, 255)};{rng.randint(0, 255)}m"


def tui_row(rng, row):
    s = [f"{E}[{row};1H"]
    col = 1
    while col < COLS - 4:
        seg = rng.randint(3, 20)
        seg = min(seg, COLS - col)
        s.append(sgr(rng))
        s.append("".join(rng.choice(WORDS)[0] if rng.random() < 0.1 else rng.choice("abcdefghijklmnopqrstuvwxyz0123456789 .:%|-") for _ in range(seg)))
        col += seg
    s.append(f"{E}[m{E}[K")
    return "".join(s)


def frame_d(rng):
    r = rng.random()
    s = [f"{E}[?25l"]
    if r < 0.15:  # full clear + full redraw
        s.append(f"{E}[H{E}[2J")
        rows = range(1, ROWS + 1)
    elif r < 0.55:  # full redraw without clear
        rows = range(1, ROWS + 1)
    else:  # partial update: a few rows plus some cell-level updates
        rows = sorted(rng.sample(range(1, ROWS + 1), rng.randint(2, 8)))
    for row in rows:
        s.append(tui_row(rng, row))
    for _ in range(rng.randint(0, 10)):  # scattered cell updates (meters, clocks)
        s.append(f"{E}[{rng.randint(1, ROWS)};{rng.randint(1, COLS - 8)}H{sgr(rng)}{rng.randint(0, 99999):>6}")
    s.append(f"{E}[{ROWS};1H{E}[7m{' NORMAL  ' + rng.choice(WORDS) + '.c':<{COLS - 1}}{E}[m")  # status line
    s.append(f"{E}[{rng.randint(1, ROWS - 1)};{rng.randint(1, COLS)}H{E}[?25h")
    return "".join(s)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    which = sys.argv[2:] or ["a", "b", "c", "d"]
    if "a" in which: write_corpus("a_ascii.txt", 100 * MB, 1001, line_a)
    if "b" in which: write_corpus("b_sgr.txt", 100 * MB, 1002, line_b)
    if "c" in which: write_corpus("c_unicode.txt", 20 * MB, 1003, line_c)
    if "d" in which: write_corpus("d_tui.txt", 50 * MB, 1004, frame_d)
