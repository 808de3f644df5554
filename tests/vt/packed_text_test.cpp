// The text of a scrollback line read straight from its packed form must be
// exactly the text of the row it unpacks to (characters, their columns and
// the wrap flag), for every kind of row and at any width the grid has had
// since the row was packed.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/screen.hpp"
#include "support/corpus_sample.hpp"
#include "support/row_cells.hpp"
#include "support/vt_diff/shared_cases.hpp"
#include "vt/engine/packed_row.hpp"
#include "vt/engine/terminal.hpp"
#include "vt/text.hpp"

namespace marlinth::vt::packed_text {
namespace {

using engine::Cell;
using engine::CellWidth;
using engine::Color;
using engine::Row;

// Checks that LineText::from_packed gives what LineText::from_row gives for the unpacked row;
// from_row is the reference throughout. Handmade rows are packed once and read at a range of
// widths. Real output is fed through a terminal, and each history line is then compared three
// ways: packed, through the grid and from the text cache. The last test covers lines outside the
// kept range. The helpers report failures without returning a result, and this function prints
// both sides of a mismatch.
std::string describe(const LineText& line) {
  std::string out = fmt::format("\"{}\" columns [", std::string_view(line.text));
  // Two lines may have the same text and still differ in columns, for instance after a wide
  // character, so the columns are printed too.
  for (const uint16_t c : line.columns) out += std::to_string(c) + " ";
  return out + "]" + (line.wrapped ? " wrapped" : "");
}

// Reads `packed` both ways at `cols` columns and compares.
void expect_same_text(const std::string& packed, std::size_t cols, const std::string& what) {
  Row unpacked;
  // The same `cols` must go to unpacking and to both readers, or the comparison would mix two
  // widths.
  engine::unpack_row(packed, cols, unpacked);
  const LineText expected = LineText::from_row(unpacked, cols);
  const LineText read = LineText::from_packed(packed, cols);
  // EXPECT, not ASSERT, so that one bad width does not hide the results for the others.
  EXPECT_EQ(read, expected) << what << " at " << cols << " columns: read " << describe(read)
                            << ", unpacked " << describe(expected);
}

// Every width from none to a few columns past the row's own: narrower ones
// cut the row (a wide character may lose its right half), wider ones pad it.
void expect_same_text_at_every_width(const Row& row, const std::string& what) {
  std::string packed;
  engine::pack_row(row, packed);
  // For a row of 16 columns this runs 21 widths, 0 to 20, all from the same packed bytes.
  for (std::size_t cols = 0; cols <= row.size() + 4; ++cols) expect_same_text(packed, cols, what);
}

using test_support::write_leading_spacer;
using test_support::write_text;
using test_support::write_wide;

void put_link(Row& row, std::size_t from, std::size_t to, uint16_t link) {
  // `to` is not included: put_link(r, 0, 6, 3) links columns 0 to 5.
  for (std::size_t c = from; c < to; ++c) row[c].link = link;
}

void put_underline_colour(Row& row, std::size_t from, std::size_t to) {
  for (std::size_t c = from; c < to; ++c) {
    // Adds the flag to those already set, so a cell keeps its other attributes.
    row[c].flags |= engine::cell_flag::kUnderline;
    row[c].underline = Color::indexed(196);
  }
}

struct RowCase {
  const char* name;
  // Receives a fresh row of kCols blank cells and writes what the case needs.
  std::function<void(Row&)> fill;
};

TEST(PackedLineText, EqualsTheUnpackedRowsText) {
  constexpr std::size_t kCols = 16;
  const RowCase cases[] = {
      {"blank", [](Row&) {}},
      {"plain text", [](Row& r) { write_text(r, 0, U"hello world"); }},
      {"a full plain row", [](Row& r) { write_text(r, 0, U"abcdefghijklmnop"); }},
      {"leading blanks", [](Row& r) { write_text(r, 4, U"indented"); }},
      {"trailing blanks and tabs", [](Row& r) { write_text(r, 0, U"ab \t  \t"); }},
      {"tabs inside", [](Row& r) { write_text(r, 0, U"a\tb\t\tc"); }},
      {"NUL and image placeholder cells",
       [](Row& r) {
         write_text(r, 0, U"ab");
         r[2].ch = 0;
         // Column 3 holds a placeholder between text cells. Column 6 is left blank, so the one in
         // column 7 comes after a gap at the end of the line.
         r[3].ch = core::kPlaceholderChar;
         write_text(r, 4, U"cd");
         r[7].ch = core::kPlaceholderChar;
       }},
      {"NUL at the end",
       [](Row& r) {
         write_text(r, 0, U"ab");
         r[2].ch = 0;
       }},
      {"wide characters and their right halves",
       [](Row& r) {
         write_text(r, 0, U"a");
         // The pairs take columns 1-2, 4-5 and 6-7. Reading at 2, 5 or 7 columns therefore cuts
         // one of them between its halves, once right after another wide character.
         write_wide(r, 1, U'中');
         write_text(r, 3, U"b");
         write_wide(r, 4, U'文');
         write_wide(r, 6, U'字');
       }},
      {"a wide character in the last two columns",
       [](Row& r) {
         write_text(r, 0, U"xy");
         // Columns 14 and 15: the row's own width keeps both halves, and a width of 15 loses the
         // right one.
         write_wide(r, kCols - 2, U'界');
       }},
      {"a leading spacer before a wrap",
       [](Row& r) {
         write_text(r, 0, U"abcdefghijklmno");
         // The 15 letters fill columns 0 to 14, so the spacer takes the last column, as when a
         // wide character did not fit and moved to the next line.
         write_leading_spacer(r, kCols - 1);
         r.set_wrapped(true);
       }},
      {"a leading spacer then blanks with a background",
       [](Row& r) {
         write_text(r, 0, U"ab");
         write_leading_spacer(r, 2);
         // Coloured blanks follow the spacer, so it is no longer the last cell with something to
         // store.
         r.fill(3, 8, engine::blank_cell(Color::indexed(5)));
       }},
      {"a leading spacer not wrapped",
       [](Row& r) {
         write_text(r, 0, U"abc");
         write_leading_spacer(r, 3);
       }},
      {"zero-width marks",
       [](Row& r) {
         write_text(r, 0, U"cafe");
         // The mark belongs to the "e" in column 3. The "x" in column 5 gets two marks, with a
         // blank between the two characters.
         r.set_zero_width(3, U"\u0301");
         write_text(r, 5, U"x");
         r.set_zero_width(5, U"\u0302\u0303");
       }},
      {"zero-width marks on a wide character",
       [](Row& r) {
         write_wide(r, 2, U'👍');
         r.set_zero_width(2, U"\U0001F3FD");
       }},
      {"zero-width marks on a trailing blank",
       [](Row& r) {
         write_text(r, 0, U"ab");
         // Column 6 is a blank with a mark, after four plain blanks. Reading at 6 columns leaves
         // the mark out and at 7 takes it in.
         r.set_zero_width(6, U"\u200d");
       }},
      {"zero-width marks on a right half",
       [](Row& r) {
         write_wide(r, 0, U'中');
         // Column 1 is the right half, a cell without a character of its own, so the mark does not
         // sit where the character is stored.
         r.set_zero_width(1, U"\u0301");
       }},
      {"non-ASCII text", [](Row& r) { write_text(r, 0, U"αβγ ñ € 😀 z"); }},
      {"trailing blanks with a link",
       [](Row& r) {
         write_text(r, 0, U"ab");
         // The link runs past the text: columns 2 to 5 are blank but not plain cells.
         put_link(r, 0, 6, 3);
       }},
      {"trailing blanks with an underline colour",
       [](Row& r) {
         write_text(r, 0, U"ab");
         put_underline_colour(r, 1, 9);
       }},
      {"a link then plain blanks",
       [](Row& r) {
         write_text(r, 0, U"ab  cd");
         // Links just the two blanks between "ab" and "cd", so the link begins and ends inside the
         // text.
         put_link(r, 2, 4, 1);
         r.fill(8, 12, engine::blank_cell(Color::indexed(4)));
       }},
      {"blanks with a background only",
       [](Row& r) {
         write_text(r, 0, U"ab");
         r.fill(2, kCols, engine::blank_cell(Color::indexed(2)));
       }},
      {"colour runs through the text",
       [](Row& r) {
         write_text(r, 0, U"red green blue");
         // The runs cover "red" (0-2), "green" (4-8) and "blue" (10-13), and the spaces between
         // keep the default style. The style changes often, yet the text must read as one unbroken
         // line.
         for (std::size_t c = 0; c < 3; ++c) r[c].fg = Color::indexed(1);
         for (std::size_t c = 4; c < 9; ++c) r[c].fg = Color::rgb(engine::Rgb{0, 200, 0});
         for (std::size_t c = 10; c < 14; ++c) r[c].flags |= engine::cell_flag::kBold;
       }},
      {"wrapped with a short text",
       [](Row& r) {
         write_text(r, 0, U"abc");
         r.set_wrapped(true);
       }},
      {"wrapped with wide characters",
       [](Row& r) {
         write_wide(r, 0, U'日');
         write_text(r, 2, U"a");
         r.set_wrapped(true);
       }},
      {"a blank line wrapped", [](Row& r) { r.set_wrapped(true); }},
      {"characters past column 127",
       [](Row& r) {
         // These are the edges of the UTF-8 lengths: 0x7F is the last one-byte character, 0x80 and
         // 0x7FF bound two bytes, 0x800 and 0xFFFF three, 0x10000 and 0x10FFFF four.
         r[0].ch = 0x7F;
         r[1].ch = 0x80;
         r[2].ch = 0x7FF;
         r[3].ch = 0x800;
         r[4].ch = 0xFFFF;
         r[5].ch = 0x10000;
         r[6].ch = 0x10FFFF;
       }},
  };
  for (const RowCase& c : cases) {
    Row row(kCols);
    c.fill(row);
    expect_same_text_at_every_width(row, c.name);
  }
}

// Rows of 300 columns: column numbers past 255 and long runs.
TEST(PackedLineText, EqualsTheUnpackedRowsTextOnLongRows) {
  Row row(300);
  for (std::size_t c = 0; c < 280; ++c) row[c].ch = U'a' + static_cast<char32_t>(c % 26);
  // Overwrites the letters in columns 270 and 271. Width 271 then cuts the character in half and
  // 272 keeps it whole.
  write_wide(row, 270, U'中');
  // The letters end at column 279, so this mark sits on a blank, beyond ten plain ones.
  row.set_zero_width(290, U"\u0301");
  std::string packed;
  engine::pack_row(row, packed);
  for (const std::size_t cols : {80u, 271u, 272u, 300u, 320u})
    expect_same_text(packed, cols, "long");
}

// Plays `bytes` through a terminal of 24 x 80 and reads every scrollback
// line both ways at its own width, a narrower and a wider one, through the
// grid as the text cache's readers do, and from the text cache, which keeps
// its lines' texts in shared arenas.
void expect_same_text_in_history(const std::string& bytes, const std::string& what) {
  engine::TerminalOptions options;
  options.scrollback = 100000;
  engine::Terminal terminal(engine::RowCount{24}, engine::ColumnCount{80}, options);
  terminal.feed(bytes);
  const engine::Grid& grid = terminal.normal_grid();
  const engine::Scrollback& history = grid.scrollback();
  TextCache cache;
  // Runs after the whole feed, so the cache is compared with the terminal's final state.
  cache.refresh(terminal);
  const TextLines cached = cache.snapshot(terminal);
  // The history lines come first in `cached.lines`, so index i means the same line in both. A
  // shorter list would make the indexing below run past its end.
  ASSERT_GE(cached.lines.size(), history.size()) << what;
  for (std::size_t i = 0; i < history.size(); ++i) {
    const std::string line = what + " line " + std::to_string(i);
    for (const std::size_t cols : {80u, 37u, 120u})
      expect_same_text(std::string(history.packed(i)), cols, line);
    Row row;
    // History lines have negative numbers: with 100 kept, i = 0 is line -100 and i = 99 is line
    // -1. Both sides are cast first because the unsigned subtraction would wrap.
    const engine::ScreenLine screen_line{static_cast<int64_t>(i) -
                                         static_cast<int64_t>(history.size())};
    ASSERT_TRUE(grid.read_line(screen_line, row));
    EXPECT_EQ(LineText::from_grid(grid, screen_line), LineText::from_row(row, 80)) << line;
    EXPECT_EQ(*cached.lines[i], LineText::from_row(row, 80)) << line;
    // One wrong line is enough to report; the rest would repeat it. HasFailure looks at the whole
    // running test, so after a failure a later sample stops after its first line too.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(PackedLineText, EqualsTheUnpackedRowsTextOnTheCorpora) {
  // Enough output for each corpus to fill its history with hundreds of
  // lines, few enough bytes to stay quick under the sanitizers.
  constexpr std::size_t kSampleBytes = 32 * 1024;
  for (const char letter : {'a', 'b', 'c', 'd'}) {
    const std::string sample = test_support::corpus_sample(letter, kSampleBytes);
    // A shorter sample would still pass the comparisons but cover less, so its size is checked
    // first.
    ASSERT_GE(sample.size(), kSampleBytes);
    expect_same_text_in_history(sample, std::string("corpus ") + letter);
  }
}

TEST(PackedLineText, EqualsTheUnpackedRowsTextOnTheDifferentialCases) {
  for (const auto& c : testing::shared_diff_cases()) {
    // Enough lines after each case to push its screen into the history.
    expect_same_text_in_history(c.input + "\r\n" + testing::numbered_lines(30), c.name);
  }
}

TEST(PackedLineText, GridLinesOutsideWhatIsKeptHaveNoText) {
  engine::TerminalOptions options;
  options.scrollback = 5;
  engine::Terminal terminal(engine::RowCount{4}, engine::ColumnCount{20}, options);
  terminal.feed(testing::numbered_lines(12));
  const engine::Grid& grid = terminal.normal_grid();
  // With 5 history lines and 4 rows the valid numbers run from -5 to 3. These two checks take the
  // first number beyond each end, and the two below read the oldest kept line and the top of the
  // screen.
  EXPECT_FALSE(LineText::from_grid(grid, engine::ScreenLine{-6}).has_value());
  EXPECT_FALSE(LineText::from_grid(grid, engine::ScreenLine{4}).has_value());
  EXPECT_EQ(LineText::from_grid(grid, engine::ScreenLine{-5})->text, "line 5");
  EXPECT_EQ(LineText::from_grid(grid, engine::ScreenLine{0})->text, "line 10");
}

}  // namespace
}  // namespace marlinth::vt::packed_text
