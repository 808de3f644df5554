// OSC 1337 files: argument and size parsing, drawn sizes, multipart
// transfers, and whole files of every format shown by the terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/base64.hpp"
#include "core/screen.hpp"
#include "support/case_name.hpp"
#include "vt/images/image_scale.hpp"
#include "vt/images/inline_file.hpp"
#include "vt/vt_terminal.hpp"
#include "vt_images/image_fixtures.hpp"

namespace marlinth::vt::images {
namespace {

using test_support::PrintTo;

using Unit = SizeSpec::Unit;

// A bare number counts cells, while px and % pick the other two units. Text that doesn't parse
// isn't an error: it gives the same default SizeSpec as "auto", so a caller can't tell the two
// apart. The number must fit 32 bits: 4294967295 is kept, and 4294967296 falls back to the default
// instead of wrapping to 0.
TEST(InlineFile, SizeSpecs) {
  const std::pair<std::string_view, SizeSpec> cases[] = {
      {"10", {Unit::Cells, 10}},
      {"+7", {Unit::Cells, 7}},
      {"100px", {Unit::Pixels, 100}},
      {"50%", {Unit::Percent, 50}},
      {"auto", {}},
      {"px", {}},
      {"-1", {}},
      {"4294967296", {}},
      {"4294967295", {Unit::Cells, 4294967295u}},
      {"1.5", {}},
  };
  for (const auto& [text, size] : cases) EXPECT_EQ(parse_size_spec(text), size) << text;
}

// The piece "junk" has no equals sign and is skipped without stopping the pieces after it. Sizes
// and flags are read in one pass, and keys that don't appear keep their defaults.
TEST(InlineFile, ArgumentsAreExactNamesAndValues) {
  const FileArgs args = parse_file_args(
      "name=eC5wbmc=;size=12;width=10;height=50%;junk;doNotMoveCursor=1;preserveAspectRatio=0");
  EXPECT_EQ(args.width, (SizeSpec{Unit::Cells, 10}));
  EXPECT_EQ(args.height, (SizeSpec{Unit::Percent, 50}));
  // The text holds no inline key, and the default is off, so a file is shown only when the program
  // asks for it.
  EXPECT_FALSE(args.inline_shown);
  EXPECT_TRUE(args.keep_cursor);
  EXPECT_FALSE(args.preserve_aspect);
  // Keys are matched with their case, and inline turns on for the exact value 1 alone, so neither
  // "Inline=1" nor "inline=yes" shows the file.
  EXPECT_FALSE(parse_file_args("Inline=1").inline_shown);
  EXPECT_FALSE(parse_file_args("inline=yes").inline_shown);
  EXPECT_TRUE(parse_file_args("inline=1").inline_shown);
  // This flag starts on and the value 0 turns it off; "false" is no such value and leaves the
  // aspect kept.
  EXPECT_TRUE(parse_file_args("preserveAspectRatio=false").preserve_aspect);
}

struct SizeCase {
  const char* name;
  std::string args;
  PixelSize image;
  PixelSize drawn;
};

class DrawnSize : public ::testing::TestWithParam<SizeCase> {};

// An 80 × 24 screen of 10 × 20 cells: 800 × 480 pixels.
TEST_P(DrawnSize, Follows) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(inline_image_size(parse_file_args(c.args), c.image, {800, 480}, {10, 20}), c.drawn);
}

// Worked rows: width=10 is 10 cells × 10 pixels = 100, and the height follows as 100 × 100 / 200 =
// 50. For auto, 1000 × 500 shrinks by 800 / 1000 to 800 × 400. With both sides given and the
// aspect kept, the smaller factor wins: min(100 / 200, 100 / 100) = 0.5 gives 100 × 50. Cell
// counts may go past the screen: 1000 columns and 500 rows give 10000 pixels on each side. A 1000
// × 10 image one pixel wide would be 0.01 high, which is raised to 1.
const SizeCase kSizeCases[] = {
    {"cells width keeps aspect", "width=10", {200, 100}, {100, 50}},
    {"pixel width", "width=100px", {200, 100}, {100, 50}},
    {"percent width", "width=50%", {200, 100}, {400, 200}},
    {"percent over 100 is 100", "width=250%", {200, 100}, {800, 400}},
    {"cells height keeps aspect", "height=2", {200, 100}, {80, 40}},
    {"auto shrinks to the screen", "", {1000, 500}, {800, 400}},
    {"auto never grows", "width=auto;height=auto", {30, 20}, {30, 20}},
    {"both fit inside", "width=100px;height=100px", {200, 100}, {100, 50}},
    {"both stretch", "width=100px;height=100px;preserveAspectRatio=0", {200, 100}, {100, 100}},
    {"sides stay within 10000",
     "width=1000;height=500;preserveAspectRatio=0",
     {1, 1},
     {10000, 10000}},
    {"a side is at least 1", "width=1px", {1000, 10}, {1, 1}},
};

INSTANTIATE_TEST_SUITE_P(Sizes, DrawnSize, ::testing::ValuesIn(kSizeCases),
                         test_support::CaseName());

// At 4 bytes a pixel, 10000 × 10000 takes 400,000,000 bytes. The fit has to lower both sides
// together until the product is within the store's limit.
TEST(InlineFile, DrawnPixelsAreScaledToFitTheStore) {
  const PixelSize fitted = fit_pixel_bytes({10000, 10000}, kImageStoreLimit);
  EXPECT_LE(uint64_t{fitted.width} * fitted.height * 4, kImageStoreLimit);
  EXPECT_EQ(fitted.width, fitted.height);  // one factor for both sides
  // A lower bound as well, because a fit that shrank far more than needed would also pass the
  // limit check above.
  EXPECT_GT(fitted.width, 9000u);
  const PixelSize wide = fit_pixel_bytes({10000, 5000}, kImageStoreLimit);
  EXPECT_LE(uint64_t{wide.width} * wide.height * 4, kImageStoreLimit);
  // Each side is rounded to whole pixels, so the 2:1 shape holds only nearly.
  EXPECT_NEAR(static_cast<double>(wide.width) / wide.height, 2.0, 0.01);
  // 300 × 200 needs 240,000 bytes, which already fits, so the size comes back unchanged and is not
  // enlarged.
  EXPECT_EQ(fit_pixel_bytes({300, 200}, kImageStoreLimit), (PixelSize{300, 200}));
}

// take() gives a value only when a file is complete. Each earlier step returns nothing and merely
// changes the transfer's state.
TEST(InlineFile, MultipartTransfers) {
  InlineFileTransfer transfer;
  // Without a MultipartFile first there is nothing to add to or to end, so a part and an end are
  // both ignored and leave no trace in the transfer started below.
  EXPECT_FALSE(transfer.take(inline_file::FilePart{"QUJD"}));
  EXPECT_FALSE(transfer.take(inline_file::FileEnd{}));
  EXPECT_FALSE(transfer.take(inline_file::MultipartFile{parse_file_args("inline=1")}));
  // Pieces cut inside a Base64 quantum decode as one text.
  for (std::string_view piece : {"QU", "JDRE", "VG"})
    EXPECT_FALSE(transfer.take(inline_file::FilePart{piece}));
  // A whole file meanwhile leaves the transfer alone.
  const auto whole = transfer.take(inline_file::File{{}, "eHl6"});
  // A file sent in one sequence is complete at once. The assertion stops the test here, before an
  // empty result is dereferenced.
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->bytes, "xyz");
  const auto file = transfer.take(inline_file::FileEnd{});
  ASSERT_TRUE(file);
  // The arguments came with MultipartFile and are kept until the end. The pieces QU, JDRE and VG
  // join to QUJDREVG, two full quanta, which decode to six bytes.
  EXPECT_TRUE(file->args.inline_shown);
  EXPECT_EQ(file->bytes, "ABCDEF");
  // The end also closes the transfer, so a second end would find nothing.
  EXPECT_FALSE(transfer.pending());
}

TEST(InlineFile, TransferPastItsLimitIsDropped) {
  InlineFileTransfer transfer;
  transfer.take(inline_file::MultipartFile{parse_file_args("inline=1")});
  // Spaces count as received text but decode to nothing: the bound is on
  // what arrives.
  const std::string spaces(kMaxInlineFileBase64, ' ');
  transfer.take(inline_file::FilePart{spaces});
  // Exactly the limit is still allowed; the transfer is dropped at the first character beyond it.
  EXPECT_TRUE(transfer.pending());
  transfer.take(inline_file::FilePart{"Q"});
  EXPECT_FALSE(transfer.pending());
  // After the drop the end behaves as if no transfer had begun, so a partly received file never
  // comes out.
  EXPECT_FALSE(transfer.take(inline_file::FileEnd{}));
}

// The file and its bytes are separate results. A complete file is returned even when its text
// doesn't decode, with bytes left empty, so a caller has to check both before using the data.
TEST(InlineFile, InvalidBase64GivesNoBytes) {
  InlineFileTransfer transfer;
  const auto file = transfer.take(inline_file::File{{}, "QU!J"});
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->bytes);
}

TEST(ImageScale, KeepsFlatColoursAndAveragesWhenShrinking) {
  RgbaImage flat{7, 5, {}};
  for (int i = 0; i < 7 * 5; ++i) flat.pixels.insert(flat.pixels.end(), {10, 200, 30, 255});
  // One size smaller, one larger and a single pixel, so that shrinking and growing are both
  // covered. Averaging equal values must give that same value exactly, hence no tolerance below.
  for (const PixelSize size : {PixelSize{3, 2}, PixelSize{20, 11}, PixelSize{1, 1}}) {
    const RgbaImage scaled = scale_rgba(flat, size.width, size.height);
    ASSERT_EQ(scaled.pixels.size(), std::size_t{size.width} * size.height * 4);
    for (std::size_t i = 0; i < scaled.pixels.size(); i += 4) {
      EXPECT_EQ(scaled.pixels[i], 10);
      EXPECT_EQ(scaled.pixels[i + 1], 200);
      EXPECT_EQ(scaled.pixels[i + 3], 255);
    }
  }
  // Black and white columns shrink to grey, not to one of them.
  RgbaImage stripes{4, 1, {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}};
  const RgbaImage grey = scale_rgba(stripes, 1, 1);
  // The mean of two columns of 0 and two of 255 is 127.5. The tolerance covers rounding, while
  // picking a single source pixel would give 0 or 255 and fail.
  EXPECT_NEAR(grey.pixels[0], 128, 2);
}

// Whole files through the terminal, as a program writes them.
class InlineFiles : public ::testing::Test {
 protected:
  // The images are made once for the suite and only read by the tests. Each is 40 × 60 pixels,
  // which is 4 columns by 3 rows of the cells used here.
  static void SetUpTestSuite() {
    folder_ = new test_images::ImageFolder;
    for (const char* name : {"shot.png", "shot.jpg", "shot.gif"})
      folder_->convert({"-size", "40x60", "xc:red", folder_->path(name)});
  }
  static void TearDownTestSuite() {
    delete folder_;
    // LargeInlineFiles uses this same static pointer and sets it again in its own set-up, so it
    // must not keep the address of a deleted folder between suites.
    folder_ = nullptr;
  }
  static std::string base64_of(const std::string& name) {
    const auto bytes = folder_->read(name);
    return base::base64_encode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // 10 × 20 pixel cells on an 80 × 24 screen.
  VtTerminal terminal_{{24, 80, 10, 20}, {}};
  FeedOutput out_;

  static test_images::ImageFolder* folder_;
};

test_images::ImageFolder* InlineFiles::folder_ = nullptr;

// at() throws when nothing is placed, and std::get throws when the placement isn't virtual. The
// call therefore also checks that inline files are shown through placeholder cells.
uint16_t virtual_columns(const VtTerminal& t) {
  return std::get<VirtualPlacement>(t.placements().at(0).kind).columns;
}

TEST_F(InlineFiles, EveryFormatShowsAtTheCursorAndTheCursorMovesRight) {
  for (const char* name : {"shot.png", "shot.jpg", "shot.gif"}) {
    VtTerminal t({24, 80, 10, 20}, {});
    // After "ab" the cursor is at column 2. The image covers columns 2 to 5 and rows 0 to 2, and
    // the cursor ends right of its last row, at row 2, column 6. The padding of name=eA== shows
    // that a value may itself hold equals signs; the colon ends the arguments.
    t.feed("ab\x1b]1337;File=name=eA==;inline=1:" + base64_of(name) + "\x07", out_);
    ASSERT_EQ(t.placements().size(), 1u) << name;
    EXPECT_EQ(virtual_columns(t), 4) << name;  // 40 pixels of 10-pixel cells
    EXPECT_EQ(core::placeholder_refs(t.snapshot().rows[2]).size(), 4u) << name;
    EXPECT_EQ(t.engine().cursor().row.value, 2) << name;
    EXPECT_EQ(t.engine().cursor().col.value, 6) << name;
  }
}

TEST_F(InlineFiles, EachSizeFormResizesThePixels) {
  // The source is 40 × 60, so a width of 8 cells is 80 pixels and the height 60 × 80 / 40 = 120.
  // 10% of the 800 pixel screen is 80 as well. The last row gives both sides without the aspect,
  // so the image is squashed to a square.
  const std::pair<std::string_view, PixelSize> cases[] = {
      {"width=8", {80, 120}},
      {"width=20px", {20, 30}},
      {"width=10%", {80, 120}},
      {"height=60px;width=60px;preserveAspectRatio=0", {60, 60}},
  };
  for (const auto& [args, size] : cases) {
    VtTerminal t({24, 80, 10, 20}, {});
    t.feed("\x1b]1337;File=inline=1;" + std::string(args) + ":" + base64_of("shot.png") + "\x07",
           out_);
    ASSERT_EQ(t.placements().size(), 1u) << args;
    const auto pixels = t.image_pixels(t.placements()[0].image_key);
    ASSERT_TRUE(pixels);
    // The cell image is whole cells; the drawn image sits in its corner.
    const uint32_t width = (size.width + 9) / 10 * 10;
    EXPECT_EQ(pixels->width, width) << args;
    // Offset 3 in a pixel is its alpha. For a width of 80 this reads byte 79 × 4 + 3 = 319, the
    // last drawn pixel of the first row, which must be opaque.
    EXPECT_EQ((*pixels->pixels)[(size.width - 1) * 4 + 3], 0xFF) << args;
    if (size.width < width) {
      EXPECT_EQ((*pixels->pixels)[size.width * 4 + 3], 0) << args;
    }
  }
}

TEST_F(InlineFiles, NothingShowsWithoutInlineOrWithBadData) {
  const std::string png = base64_of("shot.png");
  // In order: no inline key, the key in the wrong case, a PNG cut in half, a character outside
  // Base64, valid Base64 of "ABC" which is no image, and a part with no transfer started.
  const std::string texts[] = {
      "\x1b]1337;File=name=eA==:" + png + "\x07",
      "\x1b]1337;File=Inline=1:" + png + "\x07",
      "\x1b]1337;File=inline=1:" + png.substr(0, png.size() / 2) + "\x07",
      "\x1b]1337;File=inline=1:" + png.substr(0, 8) + "!" + png.substr(8) + "\x07",
      "\x1b]1337;File=inline=1:QUJD\x07",
      "\x1b]1337;FilePart=" + png + "\x07\x1b]1337;FileEnd\x07",
  };
  for (const auto& text : texts) {
    VtTerminal t({24, 80, 10, 20}, {});
    // The letters on both sides show that the whole sequence is swallowed: none of its body is
    // printed and the cursor doesn't move between them.
    t.feed("x" + text + "y", out_);
    EXPECT_TRUE(t.placements().empty()) << text.substr(0, 30);
    EXPECT_EQ(core::screen_text(t.snapshot()), "xy\n");
  }
}

TEST_F(InlineFiles, MultipartShowsOnceAfterItsEnd) {
  const std::string png = base64_of("shot.png");
  // The added 1 rounds up, so the text goes out in at most three parts; substr shortens the last
  // one.
  const std::size_t third = png.size() / 3 + 1;
  terminal_.feed("\x1b]1337;MultipartFile=inline=1;doNotMoveCursor=1\x07", out_);
  for (std::size_t at = 0; at < png.size(); at += third) {
    terminal_.feed("\x1b]1337;FilePart=" + png.substr(at, third) + "\x07", out_);
    EXPECT_TRUE(terminal_.placements().empty());
  }
  terminal_.feed("\x1b]1337;FileEnd\x07", out_);
  ASSERT_EQ(terminal_.placements().size(), 1u);
  EXPECT_EQ(terminal_.engine().cursor().row.value, 0);  // doNotMoveCursor
  EXPECT_EQ(terminal_.engine().cursor().col.value, 0);
  // The transfer ended with the first FileEnd, so this one must not show the image again.
  terminal_.feed("\x1b]1337;FileEnd\x07", out_);
  EXPECT_EQ(terminal_.placements().size(), 1u);
}

// Files far past the OSC cap stream in as they arrive, cut anywhere.
class LargeInlineFiles : public InlineFiles {
 protected:
  static void SetUpTestSuite() {
    // This function hides the base's, and GoogleTest calls only the one it finds here. Without the
    // explicit call folder_ would stay null. The tear-down is inherited and needs no such step.
    InlineFiles::SetUpTestSuite();
    // Noise hardly compresses: about 10 MB of PNG, 13 MB of Base64.
    folder_->convert({"-size", "1900x1750", "-seed", "3", "xc:", "+noise", "Random",
                      "PNG24:" + folder_->path("noise.png")});
  }

  static void feed_in_chunks(VtTerminal& t, const std::string& text, std::size_t chunk,
                             FeedOutput& out) {
    for (std::size_t at = 0; at < text.size(); at += chunk) t.feed(text.substr(at, chunk), out);
  }
};

TEST_F(LargeInlineFiles, TenMegabytePngInOneSequenceShows) {
  const std::string png = base64_of("noise.png");
  // Guards the test itself: a smaller file would no longer show that a body of many megabytes gets
  // through.
  ASSERT_GT(png.size(), 8u << 20);
  VtTerminal t({24, 80, 10, 20}, {});
  // Chunks of an odd size cut the body inside Base64 quanta.
  feed_in_chunks(t, "\x1b]1337;File=size=1;inline=1;width=1900px:" + png + "\x1b\\z", 65521, out_);
  // The argument size=1 is far below the body's length, and the image must still arrive whole.
  ASSERT_EQ(t.placements().size(), 1u);
  const auto pixels = t.image_pixels(t.placements()[0].image_key);
  ASSERT_TRUE(pixels);
  // The asked width equals the image's own, so nothing is scaled and the pixels can be compared
  // exactly. It is also a whole 190 cells, so the first row has no padding and 1900 × 4 bytes of
  // it line up.
  EXPECT_EQ(pixels->width, 1900u);
  EXPECT_EQ(pixels->height, 1760u);  // 1750 pixels in whole 20-pixel cells
  const auto expected = folder_->reading("noise.png");
  EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.begin() + 1900 * 4,
                         pixels->pixels->begin()));
  // Right of the image, which fills the row: the last column.
  EXPECT_EQ(t.snapshot().rows[23].cells[79].ch, U'z');
}

TEST_F(LargeInlineFiles, LargePiecesCutInsideQuantaJoinUp) {
  const std::string png = base64_of("noise.png");
  VtTerminal t({24, 80, 10, 20}, {});
  std::string text = "\x1b]1337;MultipartFile=inline=1\x07";
  constexpr std::size_t kPiece = 1000003;  // not a multiple of 4
  // 1000003 is 3 more than a multiple of 4, so the following pieces start 3, 2, 1 and then 0
  // characters into a quantum, which covers every way of cutting one.
  for (std::size_t at = 0; at < png.size(); at += kPiece)
    text += "\x1b]1337;FilePart=" + png.substr(at, kPiece) + "\x07";
  // A chunk of 1 MiB is longer than a piece, so one feed can hold the end of one part and the
  // start of the next.
  feed_in_chunks(t, text + "\x1b]1337;FileEnd\x07", 1 << 20, out_);
  ASSERT_EQ(t.placements().size(), 1u);
}

TEST_F(LargeInlineFiles, BodiesPastTheLimitAreDropped) {
  VtTerminal t({24, 80, 10, 20}, {});
  // The spaces alone reach the limit exactly, so the PNG text behind them goes over it.
  const std::string spaces(kMaxInlineFileBase64, ' ');
  feed_in_chunks(t, "\x1b]1337;File=inline=1:" + spaces + base64_of("shot.png") + "\x07x", 8u << 20,
                 out_);
  EXPECT_TRUE(t.placements().empty());
  // The rest of a dropped body is still consumed up to its terminator, and only the x after it is
  // printed.
  EXPECT_EQ(core::screen_text(t.snapshot()), "x\n");
  // Within the limit the same spaces are skipped.
  feed_in_chunks(
      t, "\x1b]1337;File=inline=1:" + spaces.substr(1 << 20) + base64_of("shot.png") + "\x07",
      8u << 20, out_);
  // Leaving out 1,048,576 spaces makes room for the small PNG. The same terminal is used, so this
  // also shows that a dropped body doesn't spoil the next file.
  EXPECT_EQ(t.placements().size(), 1u);
}

}  // namespace
}  // namespace marlinth::vt::images
