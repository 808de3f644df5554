// Copy as text and HTML, from the live grid and from snapshots, with real
// output fed to the terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt/terminal_support.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {
namespace {

using testing::at;
using testing::make_terminal;

// The replies in out are dropped; the tests using this look just at the resulting grid. The 4 by
// 10 default matters to the expected texts, for example in how many empty lines a selection past
// the screen yields.
VtTerminal showing(std::string_view output, uint16_t rows = 4, uint16_t cols = 10) {
  auto t = make_terminal(rows, cols);
  FeedOutput out;
  t.feed(output, out);
  return t;
}

std::string hex(core::Rgb c) {
  // Room for the #, six hex digits and the terminating zero.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// Compared byte for byte with the produced HTML, so a change to the style of the pre element, even
// in spacing, has to be made here too.
std::string pre_open(const core::Palette& p) {
  return "<pre style=\"font-family: ui-monospace, monospace; color: " + hex(p.foreground) +
         "; background-color: " + hex(p.background) + ";\">";
}

struct TextCase {
  const char* name;
  std::string output;
  // Both ends are inclusive and may come in either order; the optional third member makes the
  // selection rectangular. For "hello" over "world" with the ends (1, 2) and (0, 3), the first row
  // gives columns 3 on, "lo", and the second gives columns 0 to 2, "wor".
  Selection selection;
  std::string text;
};

TEST(Copy, TextOfSelections) {
  const std::vector<TextCase> cases = {
      {"one cell", "hello", {at(0, 1), at(0, 1)}, "e"},
      {"end first", "hello\r\nworld", {at(1, 2), at(0, 3)}, "lo\nwor"},
      {"soft wrap keeps its spaces", "Build socket", {at(0, 0), at(1, 9)}, "Build socket"},
      {"trailing blanks trimmed", "ab   \r\ncd", {at(0, 0), at(1, 9)}, "ab\ncd"},
      {"rectangular", "abcdef\r\nghijkl\r\nmnop", {at(0, 1), at(2, 3), true}, "bcd\nhij\nnop"},
      {"wide character ends on its spacer",
       "a\xe4\xb8\xad"
       "b",
       {at(0, 0), at(0, 2)},
       "a\xe4\xb8\xad"},
      {"lines beyond the screen add nothing", "x", {at(0, 0), at(999999, 5)}, "x\n\n\n"},
      {"lines before the first add nothing", "x", {at(UINT64_MAX - 1, 0), at(UINT64_MAX, 5)}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // At 6 columns the text breaks right after the blank, "Build " and "socket", so the result
    // shows that a soft wrap adds no line break and its blank is not trimmed. Column 9 in that
    // selection lies past the row. The name is compared as a std::string because comparing two
    // char pointers would test addresses.
    const auto t =
        showing(c.output, 4, c.name == std::string("soft wrap keeps its spaces") ? 6 : 10);
    EXPECT_EQ(t.copy_text(c.selection).text, c.text);
    // The plain text route is held to the same literal results, including the line numbers near
    // UINT64_MAX, where adding to a line number would wrap around.
    EXPECT_EQ(t.copy_plain_text(c.selection), c.text);
  }
}

// Plain text is read from the rows where they lie, the copied text from
// cells converted first: both must give the same text for every selection,
// in the scrollback (packed) and on the screen alike.
TEST(Copy, PlainTextIsTheCopiedTextWhereverTheRowsLie) {
  struct Output {
    const char* name;
    std::string bytes;
  };
  const std::vector<Output> outputs = {
      {"trailing blanks and short lines", "ab   \r\ncd\r\n\r\nef  g\r\nx"},
      {"soft wraps with spaces at the wrap", "Build    socket   with spaces at the end     "},
      {"wide characters cut by the wrap",
       "a\xe4\xb8\xad"
       "b\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad\xe4\xb8\xad"},
      {"zero-width marks", "e\xcc\x81 x\xe2\x80\x8d \r\n  \xcc\x81"},
      {"cursor moves leave blanks", "a\x1b[5Cb\r\n\x1b[3Cc\x1b[K"},
      {"tabs", "a\tb\r\n\tc"},
      {"blanks that carry a look", "\x1b[4mab   \x1b[0m\r\n\x1b[44m     \x1b[0m\r\n\x1b[58;5;1m  "},
      {"other white space",
       "a\xe3\x80\x80\xe3\x80\x80\r\nb\xc2\xa0\xc2\xa0\r\n\xe2\x80\x83"
       "c\xe2\x80\x83"},
      {"image placeholders", "p\xf4\x8e\xbb\xae\xf4\x8e\xbb\xaeq\r\n\xf4\x8e\xbb\xae"},
  };
  // More lines than the screen holds, so the first ones are in the scrollback.
  const std::string scroll = "\r\nline one\r\nline two\r\nline three\r\nlast";
  // The first and last column of the 10-column grid, two inside it, and one far past its right
  // edge.
  const std::vector<int> columns = {0, 2, 5, 9, 40};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.name);
    auto t = make_terminal(4, 10);
    FeedOutput out;
    t.feed(output.bytes + scroll, out);
    const uint64_t top = t.engine().top_line().value;
    // Without lines in the scrollback the loops would just visit screen rows, and the packed form
    // would go unchecked.
    ASSERT_GT(t.engine().history(), 0u);
    // Selections use line numbers that run on from the scrollback into the screen, so the oldest
    // line still held is the top screen line less the history count.
    const uint64_t oldest = top - t.engine().history();
    // The screen rows are top to top + 3, so top + 4 also tries one line that does not exist. With
    // 2 lines of history there are 7 line numbers, 28 ordered pairs and 28 * 25 * 2 = 1400
    // selections per output.
    for (uint64_t first = oldest; first <= top + 4; ++first) {
      for (uint64_t last = first; last <= top + 4; ++last) {
        for (const int from : columns) {
          // to may be smaller than from, so on a single line this also covers selections whose
          // ends are swapped.
          for (const int to : columns) {
            for (const bool rectangular : {false, true}) {
              const Selection s{at(first, from), at(last, to), rectangular};
              // No expected text is written down; the two routes are held to each other, so a
              // mistake they share would go unnoticed here and is left to the literal cases above.
              ASSERT_EQ(t.copy_plain_text(s), t.copy_text(s).text)
                  << first << ":" << from << " to " << last << ":" << to
                  << (rectangular ? " rectangular" : "");
            }
          }
        }
      }
    }
  }
}

struct HtmlCase {
  const char* name;
  std::string output;
  std::string body;  // between the opening and closing of the pre
};

TEST(Copy, HtmlCarriesColoursAndAttributes) {
  const core::Palette p = core::default_palette();
  // Default colours add no style, and inverse turns both into explicit ones, swapped. One span
  // carries the whole look, with its properties in a fixed order: colour, background, weight,
  // italic, decoration, opacity. Blanks at the end of the row are trimmed in HTML as well, but the
  // accent stays with its letter.
  const std::vector<HtmlCase> cases = {
      {"default cells have no span", "plain", "plain"},
      {"indexed colour with bold is one span", "\x1b[1;31mred\x1b[0m!",
       "<span style=\"color: " + hex(p.indexed[1]) + ";font-weight: bold;\">red</span>!"},
      {"inverse with default colours", "\x1b[7mx",
       "<span style=\"color: " + hex(p.background) + ";background-color: " + hex(p.foreground) +
           ";\">x</span>"},
      {"rgb background, italic, underline and strike, dim", "\x1b[48;2;1;2;3;3;4;9;2mz",
       "<span style=\"background-color: #010203;font-style: italic;"
       "text-decoration: underline line-through;opacity: 0.7;\">z</span>"},
      {"escaped characters", "<&>\"", "&lt;&amp;&gt;&quot;"},
      {"combining accent ends the row at its letter", "e\xcc\x81  ", "e\xcc\x81"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto t = showing(c.output);
    const CopyResult r = t.copy_text({at(0, 0), at(0, 9)});
    EXPECT_EQ(r.html, pre_open(p) + c.body + "</pre>");
  }
}

TEST(Copy, ASnapshotCopiesLikeTheLiveGrid) {
  const auto t = showing("\x1b[32mgreen\x1b[0m\r\nnext line\r\n\x1b[44mblue", 4, 10);
  const std::vector<Selection> selections = {
      {at(0, 0), at(2, 9)},
      {at(2, 3), at(0, 2)},
      {at(0, 1), at(2, 2), true},
  };
  for (const auto& s : selections) {
    // The comparison covers text and HTML together, for a normal, a reversed and a rectangular
    // selection. The palette is passed in separately, and it must be the terminal's own for the
    // colours to match.
    EXPECT_EQ(copy_html(t.snapshot(), s, t.palette()), t.copy_text(s));
  }
  // A selection whose lines are all gone gives an empty fragment.
  const CopyResult gone = copy_html(t.snapshot(), {at(50, 0), at(60, 0)}, t.palette());
  EXPECT_EQ(gone.text, "");
  // Even with nothing to copy the pre element is opened and closed, so the HTML is not an empty
  // string though the text is.
  EXPECT_EQ(gone.html, pre_open(t.palette()) + "</pre>");
}

}  // namespace
}  // namespace marlinth::vt
