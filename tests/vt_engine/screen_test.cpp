// The engine's screen after a byte stream: one row per case of
// {size, input bytes, expected screen dump, expected cursor}.

#include <gtest/gtest.h>

#include "support/case_name.hpp"
#include "support/vt_diff/dump.hpp"
#include "vt_engine/same_lines.hpp"

namespace marlinth::vt::engine {
namespace {

using test_support::PrintTo;

// One row of the table below. ScreenTest.Dump builds a terminal of the given size, feeds it the
// input and compares the text dump and the cursor with the last three fields, first with the bytes
// in one piece and then one at a time.
struct ScreenCase {
  const char* name;
  int rows;
  int cols;
  // Built from a string literal, so it would end at a NUL byte. A hex escape takes all the hex
  // digits after it, which is why some inputs are split into adjacent literals: ESC followed by 7,
  // E or c would otherwise be read as one longer escape.
  std::string input;
  // Rows joined by line feeds, without trailing blanks or trailing empty rows: an erased screen is
  // the empty string. Blank rows above text stay, so an X on the third row comes after two line
  // feeds.
  std::string screen;
  // Zero-based, while the sequences in the input count from one: CUP 3;4 followed by X writes at
  // row 2, column 3 and leaves the cursor at row 2, column 4.
  int cursor_row;
  // Stays inside the screen: after a character in the last of 10 columns the expected value is 9,
  // not 10.
  int cursor_col;
};

// Each row runs in new terminals, so it sets the modes and margins it needs itself. In the left
// and right margins case, margins 3 and 6 are columns 2 to 5 counted from zero: 0123 fills them,
// the wrap returns to column 2 rather than 0, and 456 leaves the cursor at row 1, column 5.
const ScreenCase kScreenCases[] = {
    {"plain text", 5, 10, "hello", "hello", 0, 5},
    {"cr lf", 5, 10, "ab\r\ncd", "ab\ncd", 1, 2},
    {"lf keeps the column", 5, 10, "ab\ncd", "ab\n  cd", 1, 4},
    {"auto-wrap", 5, 10, "0123456789AB", "0123456789\nAB", 1, 2},
    {"pending wrap cancelled by cr", 5, 10, "0123456789\rX", "X123456789", 0, 1},
    {"no auto-wrap overwrites the last column", 5, 10, "\x1b[?7l0123456789AB", "012345678B", 0, 9},
    {"tab keeps a pending wrap", 5, 10, "0123456789\tX", "0123456789\nX", 1, 1},
    {"cht keeps a pending wrap", 5, 10, "0123456789\x1b[2IX", "0123456789\nX", 1, 1},
    // xterm leaves the wrap pending after moving back.
    {"cbt cancels a pending wrap", 5, 10, "0123456789\x1b[ZX", "01234567X9", 0, 9},
    {"soft reset keeps a pending wrap", 5, 10, "0123456789\x1b[!pX", "0123456789\nX", 1, 1},
    {"no auto-wrap drops a wide character at the last column", 5, 10, "\x1b[?7l012345678\u4e2dX",
     "012345678X", 0, 9},
    {"cup", 5, 10, "\x1b[3;4HX", "\n\n   X", 2, 4},
    {"cup clamps to the screen", 5, 10, "\x1b[99;99HX", "\n\n\n\n         X", 4, 9},
    {"relative moves", 5, 10, "\x1b[2;2H\x1b[AX\x1b[5CY\x1b[2DZ", " X    ZY", 0, 7},
    {"cha and vpa", 5, 10, "\x1b[3GX\x1b[2dY", "  X\n   Y", 1, 4},
    {"el to the right", 5, 10, "abcdef\x1b[3D\x1b[K", "abc", 0, 3},
    {"el to the left", 5, 10, "abcdef\x1b[3D\x1b[1K", "    ef", 0, 3},
    {"ed below", 5, 10, "ab\r\ncd\r\nef\x1b[2;2H\x1b[J", "ab\nc", 1, 1},
    {"ed above", 5, 10, "ab\r\ncd\r\nef\x1b[2;1H\x1b[1J", "\n d\nef", 1, 0},
    {"ed all keeps the cursor", 5, 10, "ab\x1b[2J", "", 0, 2},
    {"ech", 5, 10, "abcdef\x1b[1;2H\x1b[2X", "a  def", 0, 1},
    {"ich", 5, 10, "abcdef\x1b[1;2H\x1b[2@", "a  bcdef", 0, 1},
    {"ich pushes cells off the right", 5, 10, "0123456789\x1b[1;1H\x1b[3@", "   0123456", 0, 0},
    {"dch", 5, 10, "abcdef\x1b[1;2H\x1b[2P", "adef", 0, 1},
    {"il", 5, 10, "a\r\nb\r\nc\x1b[2;1H\x1b[L", "a\n\nb\nc", 1, 0},
    {"dl", 5, 10, "a\r\nb\r\nc\x1b[1;1H\x1b[M", "b\nc", 0, 0},
    {"lf at the bottom of a scroll region", 5, 10, "1\r\n2\r\n3\r\n4\r\n5\x1b[2;4r\x1b[4;1H\nX",
     "1\n3\n4\nX\n5", 3, 1},
    {"ri at the top of a scroll region", 5, 10, "1\r\n2\r\n3\r\n4\r\n5\x1b[2;4r\x1b[2;1H\x1bMX",
     "1\nX\n2\n3\n5", 1, 1},
    {"origin mode", 5, 10, "\x1b[2;4r\x1b[?6h\x1b[1;1HX", "\nX", 1, 1},
    {"origin mode keeps cup inside the region", 5, 10, "\x1b[2;3r\x1b[?6h\x1b[9;1HX", "\n\nX", 2,
     1},
    {"su", 3, 10, "1\r\n2\r\n3\x1b[S", "2\n3", 2, 1},
    {"sd", 3, 10, "1\r\n2\r\n3\x1b[T", "\n1\n2", 2, 1},
    {"tabs", 3, 20, "a\tb\tc", "a       b       c", 0, 17},
    {"tab stops cleared and set", 3, 20, "\x1b[3g\x1b[5GX\x1bH\r\tY", "    XY", 0, 6},
    {"tab stops at the right margin", 3, 20, "\t\t\t\tX", "                   X", 0, 19},
    {"back tab", 3, 20, "\x1b[1;12H\x1b[ZX", "        X", 0, 9},
    {"insert mode", 5, 10, "abc\x1b[1;2H\x1b[4hX\x1b[4l", "aXbc", 0, 2},
    {"rep", 5, 10, "ab\x1b[3b", "abbbb", 0, 5},
    {"dec special graphics", 5, 10, "\x1b(0qx\x1b(Ba", "\u2500\u2502a", 0, 3},
    {"shift out to g1", 5, 10, "\x1b)0\x0eq\x0fq", "\u2500q", 0, 2},
    {"wide character", 5, 10, "a\u4e2db", "a\u4e2db", 0, 4},
    {"wide character wraps at the margin", 5, 5, "abcd\u4e2d", "abcd\n\u4e2d", 1, 2},
    {"overwriting half a wide character", 5, 10, "\u4e2d\x1b[1;2Hx", " x", 0, 2},
    {"deleting half a wide character", 5, 10, "a\u4e2db\x1b[1;3H\x1b[P", "a b", 0, 2},
    {"combining mark joins its base", 5, 10, "e\u0301x", "e\u0301x", 0, 2},
    {"wide characters over wide characters one column off", 5, 10,
     "a\u4e2d\u4e2d\r\u5b57\u5b57\u5b57", "\u5b57\u5b57\u5b57", 0, 6},
    {"a run ending on half a wide character blanks its other half", 5, 10,
     "\u4e2d\u4e2d\u4e2d\r\u00e9\u5b57", "\u00e9\u5b57 \u4e2d", 0, 3},
    {"a run starting on half a wide character blanks its other half", 5, 10,
     "\u4e2d\u4e2d\x1b[1;2H\u00e9\u00e9", " \u00e9\u00e9", 0, 3},
    {"a run of wide characters wraps at the margin", 5, 5, "\u4e2d\u4e2d\u4e2d",
     "\u4e2d\u4e2d\n\u4e2d", 1, 2},
    {"a run fills the last column then wraps", 5, 5, "\u4e2d\u4e2d\u00e9\u00e9",
     "\u4e2d\u4e2d\u00e9\n\u00e9", 1, 1},
    {"a mark after the last column joins it before the line wraps", 2, 5,
     "\n\u4e2d\u4e2d\u00e9\u0301\u4e2d", "\u4e2d\u4e2d\u00e9\u0301\n\u4e2d", 1, 2},
    {"a run without auto-wrap drops the wide characters past the margin", 5, 5,
     "\x1b[?7l\u4e2d\u4e2d\u4e2d\u4e2d\u00e9", "\u4e2d\u4e2d\u00e9", 0, 4},
    {"combining marks inside a run join the character before", 5, 10,
     "\u4e2d\u0301\u0302\u00e9\u0301", "\u4e2d\u0301\u0302\u00e9\u0301", 0, 3},
    {"a run over combined cells drops their marks", 5, 10, "e\u0301e\u0301e\u0301\r\u4e2d\u00e9",
     "\u4e2d\u00e9", 0, 3},
    {"a mark before an erased end stays when text is written after it", 5, 10,
     "e\u0301xyz\x1b[2D\x1b[K\u00e9\u0302", "e\u0301x\u00e9\u0302", 0, 3},
    {"a long run then text over its middle", 3, 40,
     "0123456789abcdefghijklmnopqrstuvwxyzABC\x1b[1;5H\u4e2d\u00e9WXYZ",
     "0123\u4e2d\u00e9WXYZbcdefghijklmnopqrstuvwxyzABC", 0, 11},
    {"a run in insert mode pushes the text right", 5, 10, "abc\r\x1b[4h\u4e2d\u00e9\x1b[4l",
     "\u4e2d\u00e9abc", 0, 3},
    {"a run between left and right margins wraps inside them", 3, 10,
     "\x1b[?69h\x1b[3;6s\x1b[1;3H\u4e2d\u4e2d\u4e2d", "  \u4e2d\u4e2d\n  \u4e2d", 1, 4},
    {"alternate screen 1049 restores", 5, 10, "main\x1b[?1049halt\x1b[?1049l", "main", 0, 4},
    {"alternate screen content", 5, 10, "main\x1b[?1049h\x1b[Halt", "alt", 0, 3},
    {"alternate screen 47 keeps content", 5, 10, "\x1b[?47hA\x1b[?47l\x1b[?47h", "A", 0, 1},
    {"decaln", 2, 3, "\x1b#8", "EEE\nEEE", 0, 0},
    {"decsc and decrc", 5, 10,
     "ab\x1b"
     "7\x1b[3;3Hx\x1b"
     "8y",
     "aby\n\n  x", 0, 3},
    {"left and right margins", 3, 10, "\x1b[?69h\x1b[3;6s\x1b[1;3H0123456", "  0123\n  456", 1, 5},
    {"line feed new line mode", 5, 10, "\x1b[20ha\nb", "a\nb", 1, 1},
    {"nel", 5, 10,
     "ab\x1b"
     "Ec",
     "ab\nc", 1, 1},
    {"backspace stops at the left", 5, 10, "\bX", "X", 0, 1},
    {"full reset", 5, 10,
     "abc\x1b"
     "c",
     "", 0, 0},
    {"c1 csi in utf-8 is text that is dropped", 5, 10,
     "\xc2\x9b"
     "2CX\xc2\x85"
     "y",
     "2CXy", 0, 4},
    {"malformed utf-8 becomes a replacement", 5, 10,
     "a\xff"
     "b\xe4\xb8"
     "c",
     "a\ufffdb\ufffdc", 0, 5},
    {"can aborts a sequence", 5, 10, "\x1b[3\x18X", "X", 0, 1},
    {"unknown sequences are dropped", 5, 10,
     "a\x1b[?999;5zb\x1b]777;x\x07"
     "c\x1bP1;2|data\x1b\\d",
     "abcd", 0, 4},
};

// Holds no state; the table row comes from GetParam. The leading colons are needed because
// same_lines.hpp declares engine::testing, which a plain testing would find first.
class ScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenTest, Dump) {
  const ScreenCase& c = GetParam();
  Terminal whole(RowCount{c.rows}, ColumnCount{c.cols});
  whole.feed(c.input);
  EXPECT_EQ(testing::screen_text(whole), c.screen);
  // The cursor catches what the text cannot: after ED 2 the screen is empty wherever the cursor
  // went, but it must still be at column 2.
  EXPECT_EQ(whole.cursor().row.value, c.cursor_row);
  EXPECT_EQ(whole.cursor().col.value, c.cursor_col);

  // The same bytes one at a time give the same screen: no sequence depends
  // on arriving in one piece.
  Terminal split(RowCount{c.rows}, ColumnCount{c.cols});
  // The view covers only the loop variable, which the next pass overwrites. Multi-byte characters
  // are cut too: the three bytes of U+4E2D arrive in three calls and must still give one wide
  // character.
  for (char b : c.input) split.feed(std::string_view(&b, 1));
  EXPECT_EQ(testing::screen_text(split), c.screen);
  EXPECT_EQ(split.cursor().row.value, c.cursor_row);
  EXPECT_EQ(split.cursor().col.value, c.cursor_col);
}

// Text other than ASCII is written in runs when it arrives in one piece and
// character by character when split; every cell (widths, colours, marks) of
// the screen and the scrollback must come out the same either way.
TEST(ScreenRuns, RunsLeaveTheSameCellsAsSingleCharacters) {
  std::string input;
  // Wide and narrow characters, joining marks and colour changes, mixed with what interrupts or
  // redirects a run: a line break, a jump to column 3, and auto-wrap off and on. Auto-wrap and the
  // colours carry over from piece to piece, so the order matters.
  const char* const pieces[] = {"\u4e2d\u6587\u5b57",
                                "\x1b[31m",
                                "\u3042\u3044",
                                "\x1b[1;44m",
                                "\U0001F600\U0001F3FB",
                                "e\u0301\u0302",
                                "\x1b[0m",
                                "\u00e9\u00fc\u00df",
                                "\u2764\ufe0f",
                                "\r\n",
                                "\x1b[38;2;1;2;3m",
                                "\uac00\uac01\uac02",
                                "\x1b[3G",
                                "\u4e2d\u4e2d",
                                "\x1b[?7l",
                                "\u4e2d\u4e2d\u4e2d\u4e2d",
                                "\x1b[?7h",
                                " word "};
  // Each round has one line break, and nine of them on four rows scroll lines off the top.
  // expect_same_lines asserts that some reached the scrollback.
  for (int round = 0; round < 9; ++round) {
    // A step of 7 reaches each of the 18 pieces once a round because 7 and 18 share no factor:
    // round 0 takes pieces 0, 7, 14, 3, 10 and so on, and round 1 starts at piece 1. With 21
    // pieces it would reach only 3 of them.
    for (std::size_t k = 0; k < std::size(pieces); ++k)
      input += pieces[(k * 7 + round) % std::size(pieces)];
  }
  // The odd width matters: three wide characters from column 0 leave one column over, so a fourth
  // has to wrap, or is dropped while auto-wrap is off.
  Terminal whole(RowCount{4}, ColumnCount{7});
  whole.feed(input);
  Terminal split(RowCount{4}, ColumnCount{7});
  for (char b : input) split.feed(std::string_view(&b, 1));
  // The two terminals are compared with each other, not with an expected dump, so this finds
  // differences between the paths but not an error they share.
  testing::expect_same_lines(whole, split);
}

// The last argument names each test. GoogleTest refuses duplicate names within a suite, so a new
// row needs one of its own.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenTest, ::testing::ValuesIn(kScreenCases),
                         test_support::CaseName());

}  // namespace
}  // namespace marlinth::vt::engine
