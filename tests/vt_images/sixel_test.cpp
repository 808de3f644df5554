// The sixel decoder: a table of hand-written data for each rule, the bounds
// that keep a few bytes from asking for gigabytes or an hour of painting,
// and real sixel output of img2sixel and chafa checked against ImageMagick's
// reading of the same bytes.

#include "vt/images/sixel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image_tools.hpp"
#include "support/case_name.hpp"
#include "support/text_files.hpp"

namespace marlinth::vt::images {
namespace {

using test_support::PrintTo;

using Rgba = std::array<uint8_t, 4>;

// Pixels are stored row by row, four bytes each in RGBA order, so (0, 11) in an image one pixel
// wide starts at byte 44. The row is widened to size_t before the multiplication to keep it out of
// 32-bit arithmetic. Nothing checks the range: x and y must lie inside the image.
Rgba pixel(const SixelImage& image, uint32_t x, uint32_t y) {
  const std::size_t at = (std::size_t{y} * image.width + x) * 4;
  return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2], image.pixels[at + 3]};
}

// Colours expected from registers that the data selects without defining. Register 0 also shows
// wherever the background is filled in rather than left clear.
constexpr Rgba kRegister0{0x00, 0x00, 0x00, 0xFF};
constexpr Rgba kRegister1{0x33, 0x33, 0xCC, 0xFF};
constexpr Rgba kRegister2{0xCC, 0x21, 0x21, 0xFF};
constexpr Rgba kRed{0xFF, 0x00, 0x00, 0xFF};
// The colour bytes must be zero too, not just the alpha, because probes compare all four channels.
constexpr Rgba kClear{0, 0, 0, 0};

struct Probe {
  uint32_t x = 0;
  uint32_t y = 0;
  Rgba color;
};

struct DecodeCase {
  const char* name;
  // The first number picks the aspect (9 gives one row per sixel bit, none at all gives two). A
  // second number of 1 leaves unpainted pixels clear.
  std::vector<uint16_t> params;
  std::string data;
  // With 0 here, the height and the probes are never looked at.
  uint32_t width = 0;  // 0: no image
  uint32_t height = 0;
  std::vector<Probe> probes;
};

std::string times(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// A data byte less '?' gives six bits, lowest bit on top: '~' paints all six, '@' just the top
// one, '?' none. Heights follow from the aspect: "#1~-@" at aspect 2 is a band of 12 rows plus 2
// more, so 14. A raster ratio of 5;2 is 2.5 and becomes 3 rows for '@'. At aspect 1, 1666 new
// lines reach row 9996, so '~' fills rows 9996 to 9999 and its last two bits are dropped.
const std::vector<DecodeCase>& decode_cases() {
  // Colour percentages scale to 255 and round: 10 gives 25.5 and so 26, 50 gives 128, 97 gives
  // 247.35 and so 247. The HLS circle starts at blue, which puts red at 120; a hue of 480 is 120
  // after one full turn. A definition needs exactly five numbers, register included; with four or
  // six the register is merely selected and keeps its old colour.
  static const std::vector<DecodeCase> cases{
      {"one column at the default aspect",
       {},
       "#1~",
       1,
       12,
       {{0, 0, kRegister1}, {0, 11, kRegister1}}},
      {"repeat", {}, "#1!5~", 5, 12, {{4, 11, kRegister1}}},
      {"repeat of zero paints nothing", {}, "!0~", 0, 0, {}},
      {"repeat cut at the widest image", {}, "!99999~", 10000, 12, {{9999, 0, kRegister0}}},
      {"repeat then a byte that is no sixel", {}, "#1!3$~", 1, 12, {{0, 0, kRegister1}}},
      {"repeat of empty sixels moves right",
       {0, 1},
       "#1!3?~",
       4,
       12,
       {{0, 0, kClear}, {3, 0, kRegister1}}},
      {"new line at aspect 1", {9}, "#1~-~", 1, 12, {{0, 6, kRegister1}}},
      {"new line at the default aspect",
       {},
       "#1~-@",
       1,
       14,
       {{0, 12, kRegister1}, {0, 13, kRegister1}}},
      {"carriage return paints over",
       {},
       "#1~$#2@",
       1,
       12,
       {{0, 0, kRegister2}, {0, 1, kRegister2}, {0, 2, kRegister1}}},
      {"aspect parameter 2 is five rows", {2}, "@", 1, 5, {}},
      {"aspect parameter past the table", {77}, "@", 1, 2, {}},
      {"raster attributes declare the least size",
       {0, 1},
       "\"1;1;100;50#1~",
       100,
       50,
       {{0, 0, kRegister1}, {0, 49, kClear}, {99, 0, kClear}}},
      {"raster attributes after data change nothing", {}, "#1~\"1;1;100;50", 1, 12, {}},
      {"raster aspect from the ratio", {}, "\"5;2#1@", 1, 3, {}},
      {"raster aspect below one is one", {}, "\"1;3#1~", 1, 6, {}},
      {"raster aspect at most ten", {}, "\"4000000000;1#1~", 1, 60, {}},
      {"raster width without height", {}, "\"1;1;7#1@", 7, 1, {{6, 0, kRegister0}}},
      {"raster of two numbers clears the size", {}, "\"1;1;9;9\"1;1#1@", 1, 1, {}},
      {"raster size alone is an image", {}, "\"1;1;3;2", 3, 2, {{2, 1, kRegister0}}},
      {"background stays clear with P2 1", {0, 1}, "\"1;1;2;12#1~", 2, 12, {{1, 0, kClear}}},
      {"background is register 0 at its end",
       {0, 0},
       "\"1;1;2;12#1~#0;2;0;100;0",
       2,
       12,
       {{1, 0, {0, 0xFF, 0, 0xFF}}, {0, 0, kRegister1}}},
      {"rgb colour", {}, "#2;2;100;0;0~", 1, 12, {{0, 0, kRed}}},
      {"rgb rounds", {}, "#2;2;10;50;97~", 1, 12, {{0, 0, {26, 128, 247, 0xFF}}}},
      {"rgb percent past 100", {}, "#2;2;300;0;0~", 1, 12, {{0, 0, kRed}}},
      {"hls red through the turned hue", {}, "#2;1;120;50;100~", 1, 12, {{0, 0, kRed}}},
      {"hls blue at hue 0", {}, "#2;1;0;50;100~", 1, 12, {{0, 0, {0, 0, 0xFF, 0xFF}}}},
      {"hls grey without saturation", {}, "#2;1;77;50;0~", 1, 12, {{0, 0, {128, 128, 128, 0xFF}}}},
      {"hls hue past a circle", {}, "#2;1;480;50;100~", 1, 12, {{0, 0, kRed}}},
      {"colour with four numbers only selects", {}, "#2;2;100;0~", 1, 12, {{0, 0, kRegister2}}},
      {"colour with six numbers only selects", {}, "#2;2;100;0;0;0~", 1, 12, {{0, 0, kRegister2}}},
      {"register numbers wrap", {}, "#1025~", 1, 12, {{0, 0, kRegister1}}},
      {"register numbers saturate", {}, "#99999999999~", 1, 12, {{0, 0, kRegister0}}},
      {"other bytes are skipped", {}, "#1~ \r\n\x01\x80\xff~", 2, 12, {{1, 0, kRegister1}}},
      {"a column at 10000 is not painted", {}, "#1!10000?~", 10000, 12, {{9999, 0, kRegister0}}},
      {"the last column is painted", {}, "#1!9999?~", 10000, 12, {{9999, 0, kRegister1}}},
      {"rows from 10000 are not painted",
       {9},
       times("-", 1666) + "#1~",
       1,
       10000,
       {{0, 9995, kRegister0}, {0, 9996, kRegister1}, {0, 9999, kRegister1}}},
      {"truncated colour", {}, "#1;2;100", 0, 0, {}},
      {"truncated raster attributes", {}, "\"1;1;4", 0, 0, {}},
      {"truncated repeat", {}, "#1~~!3", 2, 12, {}},
      {"nothing painted",
       {},
       "#1!3?"
       "-$",
       0,
       0,
       {}},
  };
  return cases;
}

class SixelDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(SixelDecode, GivesTheImage) {
  const DecodeCase& c = GetParam();
  const auto image = decode_sixel(c.params, c.data);
  // Data that paints nothing and declares no complete size must give no image at all, not an empty
  // one.
  if (c.width == 0) {
    EXPECT_FALSE(image.has_value());
    return;
  }
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, c.width);
  EXPECT_EQ(image->height, c.height);
  // This has to stop the test on a mismatch, since pixel() indexes the buffer unchecked.
  ASSERT_EQ(image->pixels.size(), std::size_t{image->width} * image->height * 4);
  for (const Probe& p : c.probes) {
    EXPECT_EQ(pixel(*image, p.x, p.y), p.color) << "at " << p.x << "," << p.y;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SixelDecode, ::testing::ValuesIn(decode_cases()),
                         test_support::CaseName());

struct NumbersCase {
  const char* name;
  std::string text;
  // The leading values to compare; the list may be longer than this.
  std::vector<uint32_t> kept;
  // Counts every number in the list, even those too many to be stored, which is how a colour with
  // six numbers can be told from one with five. An empty list counts as a single 0.
  std::size_t count;
  // Index of the first character not consumed: "12~" stops at 2, on the '~'.
  std::size_t end;
};

class SixelNumbersRead : public ::testing::TestWithParam<NumbersCase> {};

TEST_P(SixelNumbersRead, ReadsTheList) {
  const NumbersCase& c = GetParam();
  // Passed by reference: it goes in as the start position and comes back as the end.
  std::size_t at = 0;
  const SixelNumbers n = parse_sixel_numbers(c.text, at);
  EXPECT_EQ(n.count, c.count);
  EXPECT_EQ(at, c.end);
  for (std::size_t i = 0; i < c.kept.size(); ++i) EXPECT_EQ(n.values[i], c.kept[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, SixelNumbersRead,
                         ::testing::ValuesIn(std::vector<NumbersCase>{
                             {"empty", "", {0}, 1, 0},
                             {"no digit", "~", {0}, 1, 0},
                             {"one", "12~", {12}, 1, 2},
                             {"empty groups", ";;5", {0, 0, 5}, 3, 3},
                             {"saturates", "99999999999;1", {4294967295u, 1}, 2, 13},
                             {"more than kept", "1;2;3;4;5;6;7$", {1, 2, 3, 4, 5}, 7, 13},
                         }),
                         test_support::CaseName());

// A few bytes once asked for a 10000 x 10000 canvas (400 MB) and a copy of
// it; now the image stays within the store's limit for one image.
struct BoundCase {
  const char* name;
  std::vector<uint16_t> params;
  std::string data;
};

// The plain TEST cases below share this name but not this fixture. The parameterised ones are
// registered as Cases/SixelBounds, so a filter on SixelBounds.* picks just the plain ones.
class SixelBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(SixelBounds, StaysWithinTheImageLimit) {
  const BoundCase& c = GetParam();
  const auto image = decode_sixel(c.params, c.data);
  ASSERT_TRUE(image.has_value());
  EXPECT_LE(image->width, kMaxSixelSide);
  EXPECT_LE(image->height, kMaxSixelSide);
  EXPECT_EQ(image->pixels.size(), std::size_t{image->width} * image->height * 4);
  EXPECT_LE(image->pixels.size(), kImageStoreLimit);
  // Size alone would miss a buffer that grew by doubling and holds more memory than its pixels
  // need.
  EXPECT_LE(image->pixels.capacity(), kImageStoreLimit);
}

// The cases reach a large canvas by different routes: declared at once, widened when already tall,
// or lengthened when already wide. At aspect 1, 1700 new lines come to 10200 rows, past the
// tallest image; at the default aspect, 1600 come to 19200. An image is still required each time.
INSTANTIATE_TEST_SUITE_P(
    Cases, SixelBounds,
    ::testing::ValuesIn(std::vector<BoundCase>{
        {"declared size", {}, "\"1;1;10000;10000"},
        {"declared size then paint", {}, "\"1;1;10000;10000#1~"},
        {"wide repeat far down", {}, times("-", 1600) + "#1!10000~"},
        {"wide repeat after many new lines", {}, "#1!10000~" + times("-", 100000) + "!10000~"},
        {"tall column then wide row", {9}, times("~-", 1700) + "$!10000~"},
        {"wide row then tall column", {9}, "!10000~" + times("-~", 1700)},
    }),
    test_support::CaseName());

TEST(SixelBounds, DeclaredSizeLosesItsLowestRows) {
  const auto image = decode_sixel({}, "\"1;1;10000;10000#1~");
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 10000u);
  // Four bytes a pixel and 10000 pixels a row, with the division rounding down to whole rows. The
  // width is kept and the height gives way.
  EXPECT_EQ(image->height, kImageStoreLimit / 4 / 10000);
  // Row 5 is the last one '~' paints here, as the 1;1 ratio sets aspect 1.
  EXPECT_EQ(pixel(*image, 0, 5), kRegister1);
}

TEST(SixelBounds, PaintingStopsAfterTheWriteLimitKeepingTheImage) {
  // Each repeat writes 10000 x 60 pixels at aspect 10; the write limit
  // comes long before the last one, in register 2, is reached.
  const std::size_t repeats = kMaxSixelPixelWrites / 600'000 + 2;
  // Each '$' returns to column 0, so the repeats paint over the same 60 rows: the writes add up
  // while the image does not grow. The division rounds down, and the 2 added carries the total
  // past the limit. Register 2 is made green, so a final repeat that did get painted would show in
  // both corners probed below.
  const auto image =
      decode_sixel({}, "\"10;1#1" + times("!10000~$", repeats) + "#2;2;0;100;0!10000~");
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 10000u);
  EXPECT_EQ(image->height, 60u);
  EXPECT_EQ(pixel(*image, 0, 0), kRegister1);
  EXPECT_EQ(pixel(*image, 9999, 59), kRegister1);
}

// --- Real sixel output -------------------------------------------------

// The parameters and data of the DCS ... q ... ST in a program's output.
struct SixelString {
  std::vector<uint16_t> params;
  std::string data;
};

// Takes the first DCS string and ignores whatever surrounds it. Gives nullopt if the introducer,
// the 'q' or the terminator is missing, or if the terminator comes before the 'q'.
std::optional<SixelString> sixel_string(const std::string& output) {
  const auto start = output.find("\x1bP");
  if (start == std::string::npos) return std::nullopt;
  const auto q = output.find('q', start);
  const auto end = output.find("\x1b\\", start);
  if (q == std::string::npos || end == std::string::npos || end < q) return std::nullopt;
  SixelString s;
  std::size_t at = start + 2;
  // The text is cut at the 'q' but still begins at 0, so the index past ESC P stays valid. With no
  // parameters the list reads as one number, and params becomes {0}.
  const SixelNumbers n = parse_sixel_numbers(output.substr(0, q), at);
  // The count can exceed the values stored, so it is capped before indexing.
  for (std::size_t i = 0; i < std::min(n.count, kKeptSixelNumbers); ++i) {
    s.params.push_back(static_cast<uint16_t>(n.values[i]));
  }
  // The length leaves out the 'q' and the terminator: with 'q' at 2 and the terminator at 10,
  // seven bytes remain.
  s.data = output.substr(q + 1, end - q - 1);
  return s;
}

// Our pixels within 1 a channel of ImageMagick's. Pixels we keep clear
// (P2 = 1) are skipped: ImageMagick makes them opaque black.
void expect_close(const SixelImage& ours, const test_support::RgbaReading& theirs) {
  ASSERT_EQ(ours.width, theirs.width);
  ASSERT_EQ(ours.height, theirs.height);
  // The loop indexes both buffers with one offset, so their sizes must agree first.
  ASSERT_EQ(ours.pixels.size(), theirs.pixels.size());
  std::size_t differing = 0;
  for (std::size_t at = 0; at < ours.pixels.size(); at += 4) {
    if (ours.pixels[at + 3] == 0) continue;
    for (std::size_t c = 0; c < 4; ++c) {
      const int mine = ours.pixels[at + c];
      // Going through uint8_t makes a byte held as a signed char compare as 0 to 255; otherwise
      // 0xFF would be -1.
      const int other = static_cast<uint8_t>(theirs.pixels[at + c]);
      // The increment runs only for a channel that is too far off, and it yields 0 just the first
      // time. All differences are counted but one is printed, which keeps a bad image from
      // flooding the log.
      if (std::abs(mine - other) > 1 && differing++ == 0) {
        ADD_FAILURE() << "pixel " << at / 4 % ours.width << "," << at / 4 / ours.width
                      << " channel " << c << ": " << mine << " vs " << other;
      }
    }
  }
  EXPECT_EQ(differing, 0u);
}

struct PeerCase {
  const char* name;
  const char* make_png;    // writes in.png
  const char* make_sixel;  // turns in.png into f.six
};

class SixelPeers : public ::testing::TestWithParam<PeerCase> {};

// Both readers get the same f.six, so colours lost when the PNG was encoded do not matter; just
// the decoding is compared. The tools have to be installed, as a failing command fails the test.
TEST_P(SixelPeers, MatchesImageMagicksReading) {
  const PeerCase& c = GetParam();
  test_support::TempFolder folder("marlinth-sixel");
  const auto failed =
      test_support::run_bash_in(folder.path(), std::string(c.make_png) + " && " + c.make_sixel);
  ASSERT_FALSE(failed) << *failed;
  const auto sixel = sixel_string(test_support::read_file(folder.path() / "f.six"));
  ASSERT_TRUE(sixel.has_value());
  const auto image = decode_sixel(sixel->params, sixel->data);
  ASSERT_TRUE(image.has_value());
  const auto reading = test_support::imagemagick_rgba(folder.path(), "f.six");
  ASSERT_TRUE(reading);
  expect_close(*image, *reading);
}

constexpr const char* kImg2sixel = "img2sixel -o f.six in.png";
// chafa writes to standard output, hence the redirection, and its size is in character cells, not
// pixels.
constexpr const char* kChafa = "chafa -f sixel --size 12x6 in.png > f.six";

// The fixed seeds make the plasma images repeatable. Heights such as 61 and 19 are not multiples
// of six, so the last band is partly filled: 61 is ten bands and one row.
INSTANTIATE_TEST_SUITE_P(
    Cases, SixelPeers,
    ::testing::ValuesIn(std::vector<PeerCase>{
        {"img2sixel plasma", "convert -size 97x61 -seed 7 plasma:fractal -depth 8 in.png",
         kImg2sixel},
        {"img2sixel gradient", "convert -size 64x40 gradient:yellow-navy -depth 8 in.png",
         kImg2sixel},
        {"img2sixel rose", "convert rose: -depth 8 in.png", kImg2sixel},
        {"img2sixel checkerboard", "convert -size 33x19 pattern:checkerboard -depth 8 in.png",
         kImg2sixel},
        {"chafa plasma", "convert -size 40x30 -seed 3 plasma:fractal -depth 8 in.png", kChafa},
        {"chafa rose", "convert rose: -depth 8 in.png", kChafa},
    }),
    test_support::CaseName());

}  // namespace
}  // namespace marlinth::vt::images
