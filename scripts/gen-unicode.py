#!/usr/bin/env python3
"""Writes src/base/unicode_tables.cpp from Debian's unicode-data files.

Run by hand after changing UNICODE_VERSION below (apt-get install unicode-data of that version):
    python3 scripts/gen-unicode.py [/usr/share/unicode]
Every code point gets one 16-bit property word, stored in a two-stage table of
256-code-point blocks with identical blocks shared; Default_Ignorable_Code_Point,
for which no bit is left, is a sorted list of ranges.
"""
import os
import re
import sys

UCD = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode"
OUT = os.path.join(os.path.dirname(__file__), "..", "src", "base", "unicode_tables.cpp")
MAX = 0x110000

CATEGORIES = ["Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No",
              "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So",
              "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co"]
GRAPHEME = ["Other", "CR", "LF", "Control", "Extend", "ZWJ", "Regional_Indicator", "Prepend",
            "SpacingMark", "L", "V", "T", "LV", "LVT"]


# The Unicode version the tables are made from. Widths and grapheme breaks
# change between versions, so moving on is a deliberate edit here, not
# whatever the machine that runs the script happens to have installed.
UNICODE_VERSION = "15.0.0"


def version():
    with open(os.path.join(UCD, "DerivedAge.txt")) as f:
        m = re.match(r"# DerivedAge-(\d+\.\d+\.\d+)\.txt", f.readline())
    found = m.group(1) if m else "an unknown version"
    if found != UNICODE_VERSION:
        sys.exit(f"gen-unicode.py: {UCD} holds Unicode {found}, not the pinned {UNICODE_VERSION}")
    return found


def ranges(path):
    """Yields (first, last, fields) for every data line of a UCD property file."""
    with open(os.path.join(UCD, path)) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [x.strip() for x in line.split(";")]
            cps = fields[0].split("..")
            first = int(cps[0], 16)
            last = int(cps[-1], 16)
            yield first, last, fields[1:]


def unicode_data():
    """Yields (code point, fields) of UnicodeData.txt with its <..., First>/<..., Last> ranges expanded."""
    with open(os.path.join(UCD, "UnicodeData.txt")) as f:
        pending = None
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            if fields[1].endswith(", First>"):
                pending = cp
                continue
            if pending is not None:
                for c in range(pending, cp + 1):
                    yield c, fields
                pending = None
                continue
            yield cp, fields


def main():
    unicode_version = version()
    category = [0] * MAX
    combining = {}
    bidi = {}
    decomposed = set()
    for cp, f in unicode_data():
        category[cp] = CATEGORIES.index(f[2])
        combining[cp] = int(f[3])
        bidi[cp] = f[4]
        if f[5]:
            decomposed.add(cp)

    white = [0] * MAX
    for a, b, f in ranges("PropList.txt"):
        if f[0] == "White_Space":
            for c in range(a, b + 1):
                white[c] = 1

    # Alphabetic is the letter categories, Nl and Other_Alphabetic; only the
    # last needs a bit of its own.
    other_alphabetic = [0] * MAX
    for a, b, f in ranges("PropList.txt"):
        if f[0] == "Other_Alphabetic":
            for c in range(a, b + 1):
                other_alphabetic[c] = 1

    extend = [0] * MAX
    for a, b, f in ranges("DerivedCoreProperties.txt"):
        if f[0] == "Grapheme_Extend":
            for c in range(a, b + 1):
                extend[c] = 1

    # Default_Ignorable_Code_Point has no bit left in the property words; its
    # few ranges, adjacent ones joined, are searched instead.
    ignorable = []
    for a, b, f in sorted(ranges("DerivedCoreProperties.txt")):
        if f[0] != "Default_Ignorable_Code_Point":
            continue
        if ignorable and ignorable[-1][1] + 1 == a:
            ignorable[-1] = (ignorable[-1][0], b)
        else:
            ignorable.append((a, b))

    # Full case mappings: the simple mapping of UnicodeData.txt, replaced by
    # SpecialCasing.txt's unconditional entries (no language or context).
    def case_mapping(simple_field, special_field):
        mapping = {}
        for cp, f in unicode_data():
            if f[simple_field]:
                mapping[cp] = [int(f[simple_field], 16)]
        for a, b, f in ranges("SpecialCasing.txt"):
            if len(f) > 3 and f[3]:
                continue
            mapped = [int(x, 16) for x in f[special_field].split()]
            if mapped == [a]:
                mapping.pop(a, None)
            else:
                mapping[a] = mapped
        single = sorted((c, m[0]) for c, m in mapping.items() if len(m) == 1)
        multi = sorted((c, m) for c, m in mapping.items() if len(m) > 1)
        return single, multi

    single, multi = case_mapping(13, 0)
    upper_single, upper_multi = case_mapping(12, 2)

    wide = [0] * MAX
    for a, b, f in ranges("EastAsianWidth.txt"):
        if f[0] in ("W", "F"):
            for c in range(a, b + 1):
                wide[c] = 1

    grapheme = [0] * MAX
    for a, b, f in ranges("auxiliary/GraphemeBreakProperty.txt"):
        for c in range(a, b + 1):
            grapheme[c] = GRAPHEME.index(f[0])

    pictographic = [0] * MAX
    presentation = [0] * MAX
    for a, b, f in ranges("emoji/emoji-data.txt"):
        for c in range(a, b + 1):
            if f[0] == "Extended_Pictographic":
                pictographic[c] = 1
            elif f[0] == "Emoji_Presentation":
                presentation[c] = 1

    age = {}
    for a, b, f in ranges("DerivedAge.txt"):
        major, minor = (int(x) for x in f[0].split("."))
        for c in range(a, b + 1):
            age[c] = (major, minor)

    def width(c):
        cat = CATEGORIES[category[c]]
        if cat in ("Mn", "Me") or c == 0x200B or 0x1160 <= c <= 0x11FF:
            return 0
        if cat == "Cf" and c != 0x00AD:
            return 0
        if cat in ("Cc",):
            return 0
        return 2 if wide[c] else 1

    words = []
    for c in range(MAX):
        w = (category[c] | (grapheme[c] << 5) | (width(c) << 9) | (pictographic[c] << 11)
             | (presentation[c] << 12) | (white[c] << 13) | (extend[c] << 14)
             | (other_alphabetic[c] << 15))
        words.append(w)

    blocks = {}
    stage1 = []
    stage2 = []
    for start in range(0, MAX, 256):
        block = tuple(words[start:start + 256])
        if block not in blocks:
            blocks[block] = len(stage2) // 256
            stage2.extend(block)
        stage1.append(blocks[block])

    excluded = {0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307, 0x0308, 0x0309, 0x030A,
                0x030B, 0x030C, 0x030F, 0x0311, 0x0313, 0x0314, 0x0342, 0x0653, 0x0654}
    diacritics = [c for c in range(MAX)
                  if CATEGORIES[category[c]] == "Mn" and combining.get(c) == 230
                  and bidi.get(c) == "NSM" and c not in decomposed
                  and age.get(c, (99, 0)) <= (6, 0) and c not in excluded]

    def rows(values, per_line, fmt):
        out = []
        for i in range(0, len(values), per_line):
            out.append("    " + ", ".join(fmt(v) for v in values[i:i + per_line]) + ",")
        return "\n".join(out)

    def pair(v):
        return f"{{0x{v[0]:04x}, 0x{v[1]:04x}}}"

    def long_mapping(v):
        return "{0x%04x, {%s}}" % (v[0], ", ".join(f"0x{x:04x}" for x in v[1]))

    with open(OUT, "w") as out:
        out.write(f"""// Generated by scripts/gen-unicode.py from Unicode {unicode_version} (Debian unicode-data).
// Do not edit by hand: change the script and run it again. The tables keep
// the script's layout:
// clang-format off
#include "base/unicode_tables.hpp"

namespace marlinth::base::detail {{

const char* const kUnicodeVersion = "{unicode_version}";

const uint16_t kPropertyBlockIndex[{len(stage1)}] = {{
{rows(stage1, 16, str)}
}};

const uint16_t kPropertyWords[{len(stage2)}] = {{
{rows(stage2, 12, lambda v: f"0x{v:04x}")}
}};

const char32_t kPlaceholderDiacritics[{len(diacritics)}] = {{
{rows(diacritics, 8, lambda v: f"0x{v:04x}")}
}};
const size_t kPlaceholderDiacriticCount = {len(diacritics)};

const CasePair kLowercasePairs[{len(single)}] = {{
{rows(single, 6, pair)}
}};
const size_t kLowercasePairCount = {len(single)};

const CaseLong kLowercaseLong[{len(multi)}] = {{
{rows(multi, 2, long_mapping)}
}};
const size_t kLowercaseLongCount = {len(multi)};

const CasePair kUppercasePairs[{len(upper_single)}] = {{
{rows(upper_single, 6, pair)}
}};
const size_t kUppercasePairCount = {len(upper_single)};

const CaseLong kUppercaseLong[{len(upper_multi)}] = {{
{rows(upper_multi, 2, long_mapping)}
}};
const size_t kUppercaseLongCount = {len(upper_multi)};

const CodePointRange kDefaultIgnorableRanges[{len(ignorable)}] = {{
{rows(ignorable, 4, pair)}
}};
const size_t kDefaultIgnorableRangeCount = {len(ignorable)};

}}  // namespace marlinth::base::detail
""")


if __name__ == "__main__":
    main()
