// SGR: what the pen holds after a sequence, and that written cells and
// erased cells take it.

#include <gtest/gtest.h>

#include "vt/engine/terminal.hpp"

namespace marlinth::vt::engine {
namespace {

// One row of the table below: input goes to a fresh terminal, and the other members are the pen
// expected afterwards. flags holds attribute bits only, since the test masks the pen's flags
// before comparing.
struct SgrCase {
  const char* name;
  std::string input;
  Color fg;
  Color bg;
  Color underline;
  uint16_t flags;
};

using namespace cell_flag;
// The colours of an untouched pen. A row that names them says the sequence either left that colour
// alone or brought it back, as 39, 49 and 59 do.
const Color kFg = Color::default_foreground();
const Color kBg = Color::default_background();
const Color kNone = Color::none();

// Extended colours take their own parameters out of the list. In 38;5;1;48;2;1;2;3;1;58;5;2;7 the
// 38 takes 5;1, the 48 takes 2;1;2;3 and the 58 takes 5;2, which leaves 1 for bold and 7 for
// inverse. A cut-off 38;2;1 is dropped whole, so its 2 and 1 do not turn into dim and bold. With
// the unknown kind in 38;7;1 both 38 and 7 are dropped, and the 1 still sets bold. Underline
// styles exclude one another: 4:4 followed by 4:5 leaves dashed alone.
const SgrCase kSgrCases[] = {
    {"reset", "\x1b[1;31m\x1b[m", kFg, kBg, kNone, 0},
    {"bold red", "\x1b[1;31m", Color::named(1), kBg, kNone, kBold},
    {"bright colours", "\x1b[97;104m", Color::named(15), Color::named(12), kNone, 0},
    {"indexed", "\x1b[38;5;196;48;5;21m", Color::indexed(196), Color::indexed(21), kNone, 0},
    {"rgb with semicolons", "\x1b[38;2;1;2;3m", Color::rgb({1, 2, 3}), kBg, kNone, 0},
    {"rgb with colons", "\x1b[48:2:4:5:6m", kFg, Color::rgb({4, 5, 6}), kNone, 0},
    {"rgb with colons and colour space", "\x1b[38:2::7:8:9m", Color::rgb({7, 8, 9}), kBg, kNone, 0},
    {"indexed with colons", "\x1b[38:5:100m", Color::indexed(100), kBg, kNone, 0},
    {"underline colour", "\x1b[4;58;2;9;8;7m", kFg, kBg, Color::rgb({9, 8, 7}), kUnderline},
    {"underline colour reset", "\x1b[58;5;3m\x1b[59m", kFg, kBg, kNone, 0},
    {"curly underline", "\x1b[4:3m", kFg, kBg, kNone, kCurlyUnderline},
    {"dotted then dashed", "\x1b[4:4m\x1b[4:5m", kFg, kBg, kNone, kDashedUnderline},
    {"underline off by 4:0", "\x1b[4m\x1b[4:0m", kFg, kBg, kNone, 0},
    {"double underline", "\x1b[21m", kFg, kBg, kNone, kDoubleUnderline},
    {"every attribute", "\x1b[1;2;3;7;8;9m", kFg, kBg, kNone,
     kBold | kDim | kItalic | kInverse | kHidden | kStrike},
    {"attributes off", "\x1b[1;2;3;4;7;8;9m\x1b[22;23;24;27;28;29m", kFg, kBg, kNone, 0},
    {"default colours", "\x1b[31;41m\x1b[39;49m", kFg, kBg, kNone, 0},
    {"truncated extended colour changes nothing", "\x1b[38;2;1m", kFg, kBg, kNone, 0},
    {"unknown codes are skipped", "\x1b[5;6;53;1m", kFg, kBg, kNone, kBold},
    {"unknown codes leave a full pen alone",
     "\x1b[1;3;4:3;31;44;58;5;9m\x1b[5;6;10;20;25;26;50;57;60;89;98;99;108;255;65535m",
     Color::named(1), Color::named(4), Color::indexed(9), kBold | kItalic | kCurlyUnderline},
    {"first colours of each range", "\x1b[30;40m", Color::named(0), Color::named(0), kNone, 0},
    {"last colours of each range", "\x1b[37;47m", Color::named(7), Color::named(7), kNone, 0},
    {"first bright colours", "\x1b[90;100m", Color::named(8), Color::named(8), kNone, 0},
    {"last bright colours", "\x1b[97;107m", Color::named(15), Color::named(15), kNone, 0},
    {"empty parameters reset a full pen", "\x1b[1;4:2;31;44;58;5;9m\x1b[;m", kFg, kBg, kNone, 0},
    {"an empty parameter resets before what follows", "\x1b[2;31;44m\x1b[;1m", kFg, kBg, kNone,
     kBold},
    {"22 clears bold and dim only", "\x1b[1;2;3m\x1b[22m", kFg, kBg, kNone, kItalic},
    {"21 replaces another underline style", "\x1b[4:3m\x1b[21m", kFg, kBg, kNone, kDoubleUnderline},
    {"24 clears any underline style", "\x1b[4:5m\x1b[24m", kFg, kBg, kNone, 0},
    {"indexed colour without its index", "\x1b[31m\x1b[38;5m", Color::named(1), kBg, kNone, 0},
    {"indexed colour with an empty index", "\x1b[31m\x1b[38;5;m", Color::indexed(0), kBg, kNone, 0},
    {"extended colours mixed with attributes", "\x1b[38;5;1;48;2;1;2;3;1;58;5;2;7m",
     Color::indexed(1), Color::rgb({1, 2, 3}), Color::indexed(2), kBold | kInverse},
    {"an unknown colour kind skips only itself", "\x1b[38;7;1m", kFg, kBg, kNone, kBold},
};

TEST(Attributes, Pen) {
  for (const auto& c : kSgrCases) {
    // A new terminal for each row, so no attribute carries over from the row before.
    Terminal t(RowCount{5}, ColumnCount{10});
    t.feed(c.input);
    const Cell& pen = t.pen();
    EXPECT_EQ(pen.fg, c.fg) << c.name;
    EXPECT_EQ(pen.bg, c.bg) << c.name;
    EXPECT_EQ(pen.underline, c.underline) << c.name;
    // The mask leaves out flag bits that are not attributes, which the table says nothing about.
    EXPECT_EQ(pen.flags & kAttributeMask, c.flags) << c.name;
    // Text written now carries the pen.
    t.feed("x");
    // SGR does not move the cursor, so the x lands in the first cell.
    const Cell& cell = t.grid().row(0)[0];
    // Only the look is compared, because the cell holds an x and the pen's own character is not
    // part of what is checked.
    EXPECT_TRUE(cell.same_attributes(pen)) << c.name;
  }
}

// The pen holds bold, underline, green text and a red background when the erase comes. Column 3
// counts from one, so the erase starts at index 2 and runs to index 9, and of the whole pen only
// the red may reach those cells.
TEST(Attributes, EraseUsesOnlyTheBackground) {
  Terminal t(RowCount{3}, ColumnCount{10});
  t.feed("abcdef\x1b[1;4;41;32m\x1b[1;3H\x1b[K");
  const Row& row = t.grid().row(0);
  // The neighbour left of the cursor must survive: the erase includes the cursor's cell and
  // nothing before it.
  EXPECT_EQ(row[1].ch, U'b');
  for (int c = 2; c < 10; ++c) {
    EXPECT_EQ(row[static_cast<std::size_t>(c)].ch, U' ');
    EXPECT_EQ(row[static_cast<std::size_t>(c)].bg, Color::named(1));
    EXPECT_EQ(row[static_cast<std::size_t>(c)].fg, Color::default_foreground());
    EXPECT_EQ(row[static_cast<std::size_t>(c)].flags, 0);
  }
}

// The link is opened by OSC 8, outside SGR, so an SGR reset must clear colours and flags and leave
// the link in the pen. A program that resets its colours inside a link would otherwise cut the
// link short.
TEST(Attributes, ResetKeepsTheHyperlink) {
  // Four spellings of the reset: no parameter, 0, empty parameters, and a 0 that comes after
  // another code in the same sequence. The loop variable is a std::string because two plain
  // literals cannot be joined with +.
  for (const std::string reset : {"\x1b[m", "\x1b[0m", "\x1b[;m", "\x1b[1;0m"}) {
    Terminal t(RowCount{3}, ColumnCount{10});
    t.feed("\x1b]8;;https://example.test/\x1b\\\x1b[1;31m" + reset + "x");
    const Cell& cell = t.grid().row(0)[0];
    EXPECT_EQ(cell.fg, kFg) << reset;
    EXPECT_EQ(cell.flags & kAttributeMask, 0) << reset;
    // The cell holds only an id, and the terminal turns it into the link.
    const auto link = t.hyperlink(cell.link);
    // This has to stop the test on failure, since the next line dereferences the optional.
    ASSERT_TRUE(link.has_value()) << reset;
    EXPECT_EQ(link->uri, "https://example.test/") << reset;
  }
}

}  // namespace
}  // namespace marlinth::vt::engine
