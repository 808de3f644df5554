/*
 * Builds one fixed string of text and escape sequences, writes it to standard output and then
 * sleeps. The string is complete before the first write, so a failed write is the only error to
 * report. Each styled sample ends with a reset, which keeps its attributes from spilling into the
 * next one.
 */
#include "session/demo.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace marlinth::session {
namespace {

constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kReset = "\x1b[0m";

void append_styles(std::string& out) {
  struct Style {
    std::string_view sgr;
    std::string_view word;
  };
  // Parameters joined by ";" are separate attributes, so "1;3" is bold plus italic. A ":"
  // introduces a subparameter: "4:3" is a single underline attribute of the curly kind.
  constexpr Style kStyles[] = {
      {"1", "bold"},     {"3", "italic"},    {"1;3", "bold italic"},
      {"2", "dim"},      {"4", "underline"}, {"4:3", "curly"},
      {"4:2", "double"}, {"9", "strike"},    {"7", "inverse"},
  };
  out += "Styles:  normal ";
  for (const auto& style : kStyles)
    out += fmt::format("{}[{}m{}{} ", kEsc, style.sgr, style.word, kReset);
  // 58 sets the colour of the underline alone and 4 turns the underline on, so the words keep the
  // default text colour.
  out += fmt::format("{}[58;5;196;4mred underline{}\r\n\r\n", kEsc, kReset);
}

void append_colors(std::string& out) {
  out += "Colors:  ";
  for (int n = 0; n < 8; ++n) out += fmt::format("{}[3{}m{}{} ", kEsc, n, n, kReset);
  // Codes 90 to 97 select the bright colours, palette entries 8 to 15, hence the label n + 8.
  for (int n = 0; n < 8; ++n) out += fmt::format("{}[9{}m{}{} ", kEsc, n, n + 8, kReset);
  out += "\r\n         ";
  for (int i = 0; i < 16; ++i) out += fmt::format("{}[48;5;{}m  {}", kEsc, i, kReset);
  out += "\r\n256:     ";
  // Samples every third entry of the colour cube, 16, 19 and so on to 229, which makes 72 cells,
  // as many as the RGB row has.
  for (int c = 16; c <= 229; c += 3) out += fmt::format("{}[48;5;{}m {}", kEsc, c, kReset);
  out += "\r\nGrays:   ";
  for (int g = 232; g <= 255; ++g) out += fmt::format("{}[48;5;{}m  {}", kEsc, g, kReset);
  out += "\r\nRGB:     ";
  for (int j = 0; j < 72; ++j) {
    // Red falls as blue rises, and green climbs to the middle and drops again: j = 0 gives
    // 255,0,0, j = 35 gives 130,251,125 and j = 71 gives 0,0,255.
    int blue = 255 * j / 71;
    int sweep = 510 * j / 71;
    int green = std::min(sweep, 510 - sweep);
    out += fmt::format("{}[48;2;{};{};{}m {}", kEsc, 255 - blue, green, blue, kReset);
  }
  out += "\r\n\r\n";
}

}  // namespace

std::string demo_bytes() {
  std::string out;
  out += fmt::format("{}]0;Marlinth rendering demo\x07", kEsc);
  out += fmt::format("{}[1mMarlinth{} rendering demo\r\n\r\n", kEsc, kReset);
  append_styles(out);
  append_colors(out);
  out +=
      "Unicode: caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u00b7 \u0395\u03bb\u03bb\u03b7\u03bd\u03b9"
      "\u03ba\u03ac \u00b7 \u041a\u0438\u0440\u0438\u043b\u043b\u0438\u0446\u0430 \u00b7 "
      "e\u0301 a\u0308\r\n";
  out += "Wide:    \u65e5\u672c\u8a9e \u4e2d\u6587 \ud55c\uad6d\uc5b4 \uff21\uff22\uff23\r\n";
  out +=
      "Emoji:   \U0001f600 \U0001f680 \U0001f44d\U0001f3fd \u2764\ufe0f "
      "\U0001f1f8\U0001f1ea\r\n";
  out += "Boxes:   ┌──┬──┐ ╭──╮ ▁▂▃▄▅▆▇█ ░▒▓\r\n";
  out += "         └──┴──┘ ╰──╯ ← ↑ → ↓ ✓ ✗ ⚑\r\n";
  out += "Code:    fn main() -> Result<(), Error> { a != b && c <= d }\r\n\r\n";
  out += fmt::format("{}[1;32m~/src/marlinth{} {}[34mmain{} $ ", kEsc, kReset, kEsc, kReset);
  return out;
}

base::Error run_demo() {
  std::string bytes = demo_bytes();
  std::FILE* out = stdout;
  ::flockfile(out);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Saved at once, because the later stdio calls may change errno.
  int saved = errno;
  // The flush is needed because the process never returns from the wait below, so buffered bytes
  // would otherwise stay unseen.
  if (written && std::fflush(out) != 0) {
    written = false;
    saved = errno;
  }
  ::funlockfile(out);
  if (!written) return base::os_error(saved);
  // Nothing more to do: the sample stays on screen until a signal ends us.
  while (true) ::pause();
}

}  // namespace marlinth::session
