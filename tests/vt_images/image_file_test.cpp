// Image files made by ImageMagick, decoded and compared with ImageMagick's
// own reading of the same file; damaged and oversized files are refused.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "vt/images/image_file.hpp"
#include "vt/images/image_store.hpp"
#include "vt_images/image_fixtures.hpp"

namespace marlinth::vt::images {
namespace {

using test_support::PrintTo;

using test_images::ImageFolder;

// One ImageMagick-made source for every file: a smooth plasma with a
// gradient alpha, odd sizes so row strides and interlace passes are uneven.
class ImageFiles : public ::testing::Test {
 protected:
  // GoogleTest calls this once before each suite built on the fixture. The suites run one after
  // another and reuse the same static pointer, so each has its own folder, deleted before the next
  // suite makes another. Tests of one suite share that folder, and so need file names that do not
  // clash.
  static void SetUpTestSuite() {
    folder_ = new ImageFolder;
    // CopyOpacity takes the gradient's grey level as the plasma's alpha, because the gradient has
    // no alpha channel of its own in use: the top row comes out opaque and the bottom row
    // transparent. The fixed seed keeps the plasma the same from run to run.
    folder_->convert({"-size", "37x23", "-seed", "7", "plasma:", "(", "-size", "37x23",
                      "gradient:white-black", ")", "-alpha", "off", "-compose", "CopyOpacity",
                      "-composite", folder_->path("source.png")});
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  // Empty when the decoder refuses the file. A file that cannot be opened reads as no bytes at
  // all, so a test that expects a refusal must also show that the file was there.
  static std::optional<RgbaImage> decode(const std::string& name, uint64_t limit) {
    const auto bytes = folder_->read(name);
    return decode_image_file(bytes, limit);
  }

  static ImageFolder* folder_;
};

ImageFolder* ImageFiles::folder_ = nullptr;

struct FileCase {
  const char* name;
  std::vector<std::string> options;  // between the source and the output file
  std::string output;                // "FORMAT:file" or "file"
  int tolerance;                     // per channel, against ImageMagick's reading
};

class ImageFileTable : public ImageFiles, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ImageFileTable, DecodesAsImageMagickReadsIt) {
  const FileCase& c = GetParam();
  // Without a colon, find gives npos, and npos + 1 wraps to 0, so the whole string is the name.
  // With "PNG32:rgba.png" the colon is at 5 and the name starts at 6.
  const std::string file = c.output.substr(c.output.find(':') + 1);
  std::vector<std::string> args{folder_->path("source.png")};
  args.insert(args.end(), c.options.begin(), c.options.end());
  // The format prefix has to stand before the full path, as in "PNG32:" followed by the folder and
  // "rgba.png"; put inside the path it would be part of a file name.
  const auto colon = c.output.find(':');
  args.push_back(colon == std::string::npos ? folder_->path(file)
                                            : c.output.substr(0, colon + 1) + folder_->path(file));
  folder_->convert(args);
  const auto expected = folder_->reading(file);
  const auto image = decode(file, kImageStoreLimit);
  // Stops the test here, since the lines below dereference the image.
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, expected.width);
  EXPECT_EQ(image->height, expected.height);
  // Pixel strings of unequal length count as a difference of 256, so they fail whatever tolerance
  // the table gives.
  EXPECT_LE(test_images::largest_difference(image->pixels, expected.pixels), c.tolerance);
}

// A tolerance of 0 asks for identical bytes. The 16-bit files allow 1 because a channel can be cut
// or rounded to 8 bits: 0x12FF becomes 0x12 when cut and 0x13 when rounded.
const FileCase kFileCases[] = {
    {"png rgba", {}, "PNG32:rgba.png", 0},
    {"png grey", {"-alpha", "off", "-colorspace", "Gray"}, "PNG8:grey.png", 0},
    {"png grey alpha", {"-colorspace", "Gray", "-depth", "8"}, "grey-alpha.png", 0},
    {"png palette", {"-colors", "16"}, "PNG8:palette.png", 0},
    {"png 16 bit", {"-depth", "16"}, "PNG64:deep.png", 1},
    {"png 16 bit opaque", {"-alpha", "off", "-depth", "16"}, "PNG48:deep-rgb.png", 1},
    {"png interlaced", {"-interlace", "PNG"}, "PNG32:interlaced.png", 0},
    {"png rgb", {"-alpha", "off"}, "PNG24:rgb.png", 0},
    // Both go through libjpeg, but not necessarily the same IDCT.
    {"jpeg baseline", {"-alpha", "off", "-quality", "90"}, "baseline.jpg", 3},
    {"jpeg progressive", {"-alpha", "off", "-interlace", "JPEG"}, "progressive.jpg", 3},
    {"jpeg grey", {"-alpha", "off", "-colorspace", "Gray"}, "grey.jpg", 3},
    {"gif", {"-colors", "32"}, "still.gif", 0},
    {"gif interlaced", {"-colors", "32", "-interlace", "GIF"}, "interlaced.gif", 0},
};

INSTANTIATE_TEST_SUITE_P(Formats, ImageFileTable, ::testing::ValuesIn(kFileCases),
                         test_support::CaseName());

TEST_F(ImageFiles, AnimatedGifShowsItsFirstFrame) {
  folder_->convert(
      {"-size", "20x10", "xc:red", "xc:blue", "xc:lime", "-loop", "0", folder_->path("anim.gif")});
  const auto image = decode("anim.gif", kImageStoreLimit);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 20u);
  EXPECT_EQ(image->height, 10u);
  // The [0] is ImageMagick's syntax for the first frame, so the expected bytes are those of the
  // red frame alone, 20 × 10 × 4 = 800 of them.
  EXPECT_EQ(image->pixels, folder_->reading("anim.gif[0]").pixels);
}

TEST_F(ImageFiles, TransparentGifPixelsStayTransparent) {
  folder_->convert({"-size", "4x2", "xc:none", "-fill", "red", "-draw", "point 1,0",
                    folder_->path("clear.gif")});
  const auto image = decode("clear.gif", kImageStoreLimit);
  ASSERT_TRUE(image);
  // Four bytes a pixel in RGBA order: byte 3 is the alpha of (0,0), byte 4 the red of (1,0) and
  // byte 7 its alpha.
  EXPECT_EQ(image->pixels[3], 0);     // (0,0) transparent
  EXPECT_EQ(image->pixels[4], 0xFF);  // (1,0) red
  EXPECT_EQ(image->pixels[7], 0xFF);
}

// Damaged copies of good files are refused whole, never shown in part.
struct RefusedCase {
  const char* name;
  std::string file;
  enum class Damage { Truncate, FlipMiddle, None } damage;
};

class RefusedTable : public ImageFiles, public ::testing::WithParamInterface<RefusedCase> {
 protected:
  // This hides the base class's function of the same name, so GoogleTest does not call that one by
  // itself. It must run first, as it makes the folder and the source.png that the conversions
  // below read. The teardown is inherited unchanged.
  static void SetUpTestSuite() {
    ImageFiles::SetUpTestSuite();
    const auto source = folder_->path("source.png");
    folder_->convert({source, "PNG32:" + folder_->path("good.png")});
    folder_->convert({source, "-alpha", "off", folder_->path("good.jpg")});
    folder_->convert({source, "-interlace", "JPEG", "-alpha", "off", folder_->path("prog.jpg")});
    folder_->convert({source, folder_->path("good.gif")});
    folder_->convert({source, folder_->path("picture.bmp")});
    // Only 10001 × 1 × 4 = 40004 bytes of pixels, far below the store limit, so the byte limit
    // cannot be the reason this file is refused. The same holds for the tall one.
    folder_->convert({"-size", "10001x1", "xc:white", folder_->path("wide.png")});
    folder_->convert({"-size", "1x10001", "xc:white", folder_->path("tall.gif")});
  }
};

TEST_P(RefusedTable, IsRefused) {
  const RefusedCase& c = GetParam();
  auto bytes = folder_->read(c.file);
  // An empty or missing file would be refused too and prove nothing. The size also keeps the 16
  // bytes changed from the middle on within the buffer.
  ASSERT_GT(bytes.size(), 64u);
  switch (c.damage) {
    case RefusedCase::Damage::Truncate:  // as `head -c` of half the file
      bytes.resize(bytes.size() / 2);
      break;
    case RefusedCase::Damage::FlipMiddle:
      // XOR with a value other than zero changes each of the 16 bytes, whatever it held, and
      // leaves the file's length as it was.
      for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i) bytes[i] ^= 0x5A;
      break;
    case RefusedCase::Damage::None:
      break;
  }
  EXPECT_FALSE(decode_image_file(bytes, kImageStoreLimit));
}

const RefusedCase kRefusedCases[] = {
    {"png truncated", "good.png", RefusedCase::Damage::Truncate},
    {"png corrupt", "good.png", RefusedCase::Damage::FlipMiddle},
    {"jpeg truncated", "good.jpg", RefusedCase::Damage::Truncate},
    {"jpeg corrupt", "good.jpg", RefusedCase::Damage::FlipMiddle},
    {"progressive jpeg truncated", "prog.jpg", RefusedCase::Damage::Truncate},
    {"gif truncated", "good.gif", RefusedCase::Damage::Truncate},
    {"bmp is no format we decode", "picture.bmp", RefusedCase::Damage::None},
    {"png 10001 pixels wide", "wide.png", RefusedCase::Damage::None},
    {"gif 10001 pixels tall", "tall.gif", RefusedCase::Damage::None},
};

INSTANTIATE_TEST_SUITE_P(Damaged, RefusedTable, ::testing::ValuesIn(kRefusedCases),
                         test_support::CaseName());

TEST_F(ImageFiles, TheLimitCountsPixelBytes) {
  folder_->convert({"-size", "100x50", "xc:white", folder_->path("limit.png")});
  folder_->convert({"-size", "100x50", "xc:white", folder_->path("limit.jpg")});
  folder_->convert({"-size", "100x50", "xc:white", folder_->path("limit.gif")});
  // The decoded size at four bytes a pixel, 20000, whatever the file's own length; the JPEG counts
  // the same although it stores no alpha. A limit of exactly 20000 admits the image and 19999
  // refuses it.
  constexpr uint64_t kBytes = 100 * 50 * 4;
  for (const char* file : {"limit.png", "limit.jpg", "limit.gif"}) {
    EXPECT_TRUE(decode(file, kBytes)) << file;
    EXPECT_FALSE(decode(file, kBytes - 1)) << file;
  }
}

}  // namespace
}  // namespace marlinth::vt::images
