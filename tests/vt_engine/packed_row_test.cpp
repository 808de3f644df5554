// The packed form of history rows: whatever a row holds comes back cell for
// cell, whichever of the packer's paths (runs of plain cells taken several at
// a time, text of one look, rows of many looks) it took.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/row_cells.hpp"
#include "support/vt_diff/dump.hpp"
#include "vt/engine/packed_row.hpp"

namespace marlinth::vt::engine {
namespace {

using test_support::write_leading_spacer;
using test_support::write_text;
using test_support::write_wide;

// Packs rows of cells into byte strings, unpacks them and compares the result with the original.
// Two tests describe rows as functions that alter a blank row and send each through
// expect_round_trip, which also compares the used length. The other two call the packer directly,
// to unpack at a different width and to compare packed strings byte for byte. Packing must come
// first, and the width is handed to unpacking by the caller.
std::u32string letters(std::size_t n) {
  std::u32string out;
  // Neighbouring letters differ, so a cell that comes back one column off is noticed. The alphabet
  // repeats after 26: letters(37) ends in k.
  for (std::size_t i = 0; i < n; ++i) out.push_back(U'a' + static_cast<char32_t>(i % 26));
  return out;
}

void expect_round_trip(const Row& row, const std::string& what) {
  std::string packed;
  pack_row(row, packed);
  Row back;
  unpack_row(packed, row.size(), back);
  EXPECT_EQ(back, row) << what << ": " << testing::row_text(row) << " came back as "
                       << testing::row_text(back);
  EXPECT_EQ(back.used_length(), row.used_length()) << what;
}

// fill gets a blank row of cols cells and must stay within that width.
struct Case {
  const char* name;
  std::size_t cols;
  std::function<void(Row&)> fill;
};

TEST(PackedRow, EveryKindOfCellComesBack) {
  const Case cases[] = {
      {"blank", 80, [](Row&) {}},
      {"one cell", 80, [](Row& r) { r[0].ch = U'x'; }},
      {"plain runs of every length up to a few blocks", 80,
       [](Row& r) { write_text(r, 0, letters(37)); }},
      {"a full plain row", 80, [](Row& r) { write_text(r, 0, letters(80)); }},
      {"trailing blanks inside the used length", 80,
       [](Row& r) {
         // Text fills columns 0 and 1 and the z stands at 60, so the 58 blanks between them must
         // keep their place.
         write_text(r, 0, U"ab");
         r[60].ch = U'z';
       }},
      {"blanks with a background past the text", 40,
       [](Row& r) {
         // Columns 10 to 39 hold no text but do have a background, so they may not be dropped as
         // if they were default blanks.
         write_text(r, 0, letters(10));
         r.fill(10, 40, blank_cell(Color::indexed(4)));
       }},
      {"wrapped", 20,
       [](Row& r) {
         write_text(r, 0, letters(20));
         r.set_wrapped(true);
       }},
      {"wide characters and their halves", 40,
       [](Row& r) {
         // Each wide character takes two columns: 2-3, 4-5 and 20-21. The last one follows a gap
         // of untouched cells.
         write_text(r, 0, U"ab");
         write_wide(r, 2, U'\u4e2d');
         write_wide(r, 4, U'\U0001F600');
         write_text(r, 6, U"cd");
         write_wide(r, 20, U'\uac00');
       }},
      {"a leading spacer where a wide character wrapped", 10,
       [](Row& r) {
         // Nine letters fill columns 0 to 8 and the spacer takes the last one, 9, as when a wide
         // character does not fit and moves to the next row.
         write_text(r, 0, letters(9));
         write_leading_spacer(r, 9);
         r.set_wrapped(true);
       }},
      {"UTF-8 of every length at its bounds", 40,
       [](Row& r) {
         // Pairs on either side of each length change: 7F and 80 (one and two bytes), 7FF and 800
         // (two and three), FFFF and 10000 (three and four), then the highest code point. U+FFFD
         // is here as ordinary text.
         write_text(r, 0,
                    U"\u007f\u0080\u07ff\u0800\ufffd\uffff\U00010000\U0010ffff\u00e9\u0416\u05d0");
       }},
      {"combining marks on plain and on wide cells", 40,
       [](Row& r) {
         // Column 3 carries two marks, whose order must hold; column 12 has one on a wide
         // character, and column 30 one after a stretch of blanks.
         write_text(r, 0, letters(12));
         r.add_zero_width(3, U'\u0301');
         r.add_zero_width(3, U'\u0327');
         write_wide(r, 12, U'\u4e2d');
         r.add_zero_width(12, U'\ufe0f');
         r[30].ch = U'e';
         r.add_zero_width(30, U'\u200d');
       }},
      {"attributes changing mid-run", 80,
       [](Row& r) {
         // The changes split the text into eight stretches of one look: 0-4, 5-11, 12, 13-19, 20,
         // 21-22, 23-39 and 40-69. Two of them are a single cell, and inverse overlaps the curly
         // underline.
         write_text(r, 0, letters(70));
         for (std::size_t c = 5; c < 12; ++c) r[c].flags |= cell_flag::kBold;
         for (std::size_t c = 12; c < 13; ++c) r[c].fg = Color::named(1);
         for (std::size_t c = 20; c < 40; ++c) r[c].flags |= cell_flag::kCurlyUnderline;
         for (std::size_t c = 21; c < 23; ++c) r[c].flags |= cell_flag::kInverse;
       }},
      {"colours of every kind", 40,
       [](Row& r) {
         write_text(r, 0, letters(30));
         r[1].fg = Color::named(slot::kBrightForeground);
         r[2].fg = Color::indexed(200);
         r[3].fg = Color::rgb(Rgb{1, 2, 3});
         r[4].bg = Color::named(7);
         r[5].bg = Color::indexed(0);
         r[6].bg = Color::rgb(Rgb{255, 0, 128});
         r[7].underline = Color::rgb(Rgb{9, 8, 7});
         r[8].underline = Color::indexed(33);
         r[9].fg = Color::none();
         for (std::size_t c = 10; c < 30; ++c) r[c].bg = Color::rgb(Rgb{0, 0, 1});
       }},
      {"hyperlinks", 40,
       [](Row& r) {
         // Columns 4-8 and column 9 differ only in their link, so they must not be joined into one
         // run.
         write_text(r, 0, letters(30));
         for (std::size_t c = 4; c < 9; ++c) r[c].link = 1;
         for (std::size_t c = 9; c < 10; ++c) r[c].link = 0xFFFF;
       }},
      {"a row of one look that is not plain", 40,
       [](Row& r) {
         // Colour and italics stay the same while character sizes vary: 11 two-byte and 22
         // one-byte characters make 44 UTF-8 bytes for 33 cells, so a byte offset is no column
         // number.
         for (std::size_t c = 0; c < 33; ++c) {
           r[c].ch = c % 3 == 0 ? U'\u00e9' : U'q';
           r[c].fg = Color::indexed(3);
           r[c].flags |= cell_flag::kItalic;
         }
       }},
      {"text of one look after a plain start", 40,
       [](Row& r) {
         write_text(r, 0, letters(9));
         write_wide(r, 9, U'\u3042');
         write_text(r, 11, U"\u0444\u0444x\u3000");
       }},
      {"a single column", 1, [](Row& r) { r[0].ch = U'\u00e9'; }},
  };
  for (const Case& c : cases) {
    Row row(c.cols);
    c.fill(row);
    expect_round_trip(row, c.name);
  }
}

TEST(PackedRow, AnyCellBreakingAPlainRunComesBack) {
  // Plain cells are compared many at a time: a cell of another kind at any
  // offset of a long plain row must be noticed there and nowhere else.
  const std::pair<const char*, std::function<void(Row&, std::size_t)>> breaks[] = {
      {"foreground", [](Row& r, std::size_t c) { r[c].fg = Color::named(2); }},
      {"background",
       [](Row& r, std::size_t c) {
         r[c].bg = Color::rgb(Rgb{0, 0, 0});
       }},
      {"underline colour", [](Row& r, std::size_t c) { r[c].underline = Color::indexed(5); }},
      {"bold", [](Row& r, std::size_t c) { r[c].flags |= cell_flag::kBold; }},
      {"strike", [](Row& r, std::size_t c) { r[c].flags |= cell_flag::kStrike; }},
      {"link", [](Row& r, std::size_t c) { r[c].link = 7; }},
      {"two-byte character", [](Row& r, std::size_t c) { r[c].ch = U'\u00e9'; }},
      {"three-byte character", [](Row& r, std::size_t c) { r[c].ch = U'\u2500'; }},
      {"character past the basic plane", [](Row& r, std::size_t c) { r[c].ch = U'\U0001F642'; }},
      {"control byte as a character", [](Row& r, std::size_t c) { r[c].ch = U'\x7f'; }},
      {"combining mark", [](Row& r, std::size_t c) { r.add_zero_width(c, U'\u0301'); }},
      {"leading spacer", [](Row& r, std::size_t c) { write_leading_spacer(r, c); }},
      {"wide character",
       [](Row& r, std::size_t c) {
         // A wide character needs a second cell. At offset 79 there is none, so that row stays
         // plain and is still checked.
         if (c + 1 < r.size()) write_wide(r, c, U'\u4e2d');
       }},
  };
  for (const auto& [name, apply] : breaks) {
    for (std::size_t offset = 0; offset < 80; ++offset) {
      // With 41 letters, offsets 41 to 79 fall past the text, so the odd cell stands among blanks;
      // with 80 it always interrupts letters.
      for (std::size_t used : {80u, 41u}) {
        Row row(80);
        write_text(row, 0, letters(used));
        // Applied after the text, which would otherwise overwrite the odd cell.
        apply(row, offset);
        expect_round_trip(row, std::string(name) + " at " + std::to_string(offset) + " of " +
                                   std::to_string(used));
      }
    }
  }
}

TEST(PackedRow, RowsComeBackCutOrPaddedToAnotherWidth) {
  Row row(20);
  write_text(row, 0, letters(8));
  write_wide(row, 8, U'\u4e2d');
  row[10].fg = Color::indexed(9);
  row.add_zero_width(2, U'\u0301');
  row.add_zero_width(8, U'\ufe0f');
  // This mark sits on a blank cell past the text, and column 10 is a blank with a colour: both
  // must survive widening.
  row.add_zero_width(12, U'\u0301');
  std::string packed;
  pack_row(row, packed);

  Row wider;
  unpack_row(packed, 30, wider);
  Row expected_wider = row;
  expected_wider.resize(30, Cell{});
  EXPECT_EQ(wider, expected_wider) << testing::row_text(wider);

  // Cut through the wide character: no half of it is left behind.
  Row narrower;
  unpack_row(packed, 9, narrower);
  Row expected_narrower(9);
  write_text(expected_narrower, 0, letters(8));
  // Only the mark on column 2 is expected. The one on column 8 goes with its wide character, which
  // spans 8 and 9 and no longer fits in nine columns.
  expected_narrower.add_zero_width(2, U'\u0301');
  EXPECT_EQ(narrower, expected_narrower) << testing::row_text(narrower);
}

TEST(PackedRow, ThePackedLengthFollowsTheUsedLengthGiven) {
  Row row(40);
  write_text(row, 0, letters(25));
  std::string whole;
  pack_row(row, whole);
  std::string given;
  pack_row(row, row.used_length(), given);
  // Compares packed bytes, not rows: both overloads must give the same encoding when passed the
  // row's own used length.
  EXPECT_EQ(given, whole);
  // Packing into a string that held a longer row leaves nothing of it behind.
  Row longer(80);
  write_text(longer, 0, letters(80));
  longer[50].fg = Color::rgb(Rgb{1, 1, 1});
  std::string reused;
  pack_row(longer, reused);
  pack_row(row, reused);
  EXPECT_EQ(reused, whole);
}

}  // namespace
}  // namespace marlinth::vt::engine
