#include "support/vt_diff/shared_cases.hpp"

namespace marlinth::vt::testing {

std::string numbered_lines(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += "line " + std::to_string(i) + "\r\n";
  return out;
}

namespace {

// Left out on purpose, where tmux departs from xterm and the engine follows
// xterm (the xterm suite has cases of its own for them): IL and DL move the cursor to the left
// margin (tmux keeps its column); an edit that splits a wide character blanks it (tmux keeps half);
// DEC line drawing (tmux's capture prints the untranslated letters).
const DiffCase kCases[] = {
    {"cursor movement",
     "ab\x1b[5;10Hcd\x1b[2Aef\x1b[3Cgh\x1b[10Dij\x1b[Gk\x1b[7dl\x1b[3;3fm\x1b[Bn\x1b[Eo\x1b[Fp"},
    {"scroll regions",
     numbered_lines(24) + "\x1b[5;10r\x1b[10;1H\n\n\nx\x1b[5;1H\x1bM\x1bMy\x1b[3S\x1b[2T\x1b[r"},
    {"wide characters",
     "a\u4e2d\u6587b\x1b[1;3Hx\r\n\u3042\u3044\u3046\x1b[2;3H\x1b[2@\x1b[2;3H\x1b["
     "P\r\n\uff21\uff22"},
    {"wrapping at the margin", std::string(85, 'w') + "\r\n" + std::string(79, 'a') +
                                   "\u4e2dz\r\n" + std::string(80, 'b') + "\r\nc"},
    {"erase with colours",
     "0123456789\r\nabcdefghij\r\nklmnopqrst\x1b[41m\x1b[1;5H\x1b[K\x1b[2;3H\x1b[1K\x1b[3;2H\x1b["
     "4X\x1b[0mtext"},
    {"sgr attributes",
     "\x1b[1mbold\x1b[0m \x1b[3mit\x1b[23m \x1b[4mund\x1b[24m \x1b[7mrev\x1b[27m "
     "\x1b[9mstrike\x1b[29m \x1b[2mdim\x1b[22m\r\n"
     "\x1b[31mred\x1b[42mgreen\x1b[0m \x1b[38;5;123midx\x1b[48;5;200mbg\x1b[0m "
     "\x1b[38;2;10;20;30mrgb\x1b[0m \x1b[95mbright\x1b[0m"},
    {"alternate screen", "main screen\x1b[?1049h\x1b[2J\x1b[Halt\x1b[5;5Hthere\x1b[?1049l after"},
    {"insert mode",
     "abcdef\x1b[1;3H\x1b[4hXY\x1b[4lZ\r\n0123456789\x1b[2;1H\x1b[3P\x1b[2;5H\x1b[L\x1b[3;5H"},
    {"tabs", "a\tb\tc\r\n\x1b[3g\x1b[10G\x1bH\x1b[20G\x1bH\r\tx\ty\r\n\x1b[1;30H\x1b[2Zz"},
    {"rep and ech", "ab\x1b[5b\r\nxyzxyz\x1b[1G\x1b[3X"},
    {"delete lines in a region",
     numbered_lines(10) + "\x1b[3;8r\x1b[4;1H\x1b[2M\x1b[6;1H\x1b[L\x1b[r"},
    {"save and restore cursor",
     "\x1b[3;5Ha\x1b"
     "7\x1b[10;10Hb\x1b"
     "8c\x1b[s\x1b[20;1Hd\x1b[ue"},
};

}  // namespace

std::span<const DiffCase> shared_diff_cases() {
  return kCases;
}

}  // namespace marlinth::vt::testing
