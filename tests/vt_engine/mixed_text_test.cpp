// Text that mixes ASCII with other characters, as most languages' text
// does: the parser hands the ASCII between other characters over with them,
// and the screen must come out as when each kind arrives on its own. Fed
// byte by byte, every character arrives alone, so that feed is the
// reference for the whole feed and for every cut into two chunks.

#include <gtest/gtest.h>

#include <string>

#include "same_lines.hpp"

namespace marlinth::vt::engine {
namespace {

// Wide characters meeting the margin, marks after ASCII and at a row's
// start, a prepended mark before ASCII (it joins under clustering only), an
// emoji sequence, a C1 code point (dropped), DEL (ignored), invalid and cut
// UTF-8, and ASCII the special graphics set maps.
const std::string kMixedText =
    "than, c\u0352 \U0001F447 \U0001F38F\u3002\u7f7d\u55c4\u3001word\u3001"
    "\u4e2d\u6587ab\u4e2d\u0301x e\u0301\u0302 \u0600cd, \U0001F468\u200D\U0001F469 "
    "qx\u00e9lmn\u00e9\xc2\x85"
    "a\x7f"
    "b\xff"
    "c\xe4\xb8"
    "d\u2764\uFE0F jklmnopqrstuvwxyz\u00e9"
    "0123456789\u0301\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d.";

struct ModeCase {
  const char* name;
  std::string setup;
};

const ModeCase kModes[] = {
    {"plain", ""},
    {"insert mode", "\x1b[4h"},
    {"grapheme clustering", "\x1b[?2027h"},
    {"special graphics", "\x1b(0"},
    {"special graphics for one character", "\x1b*0\x1bN\u00e9"},
    {"no auto-wrap", "\x1b[?7l"},
    {"margins", "\x1b[?69h\x1b[3;9s\x1b[3G"},
};

TerminalOptions with_scrollback() {
  TerminalOptions options;
  options.scrollback = 100;
  return options;
}

TEST(MixedText, WritesTheSameScreenWhereverAChunkEnds) {
  for (const ModeCase& mode : kModes) {
    SCOPED_TRACE(mode.name);
    const bool failed_before = ::testing::Test::HasFailure();
    // Enough lines after the text, with the side margins gone, that the
    // first rows reach the scrollback in every mode.
    const std::string input = mode.setup + kMixedText + "\r\n" + kMixedText + "\x1b[?69l\r\n\n\n\n";
    Terminal byte_by_byte(RowCount{4}, ColumnCount{11}, with_scrollback());
    for (const char b : input) byte_by_byte.feed(std::string_view(&b, 1));
    Terminal whole(RowCount{4}, ColumnCount{11}, with_scrollback());
    whole.feed(input);
    testing::expect_same_lines(byte_by_byte, whole);
    for (std::size_t cut = 1; cut < input.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      Terminal split(RowCount{4}, ColumnCount{11}, with_scrollback());
      split.feed(std::string_view(input).substr(0, cut));
      split.feed(std::string_view(input).substr(cut));
      testing::expect_same_lines(byte_by_byte, split);
      // One failing cut says enough about a mode.
      if (!failed_before && ::testing::Test::HasFailure()) break;
    }
  }
}

}  // namespace
}  // namespace marlinth::vt::engine
