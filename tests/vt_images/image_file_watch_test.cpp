// Image files in a command's output, through the terminal: the watch
// follows the marks, a whole file is shown at the cursor fitted to the
// screen, and what is not shown (a damaged file, a truncated one after its
// timeout, an inline file inside held output) reaches the screen as the
// bytes it was, marks and all.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base64.hpp"
#include "core/screen.hpp"
#include "support/case_name.hpp"
#include "vt/vt_terminal.hpp"
#include "vt_images/image_fixtures.hpp"

namespace marlinth::vt::images {
namespace {

using test_support::PrintTo;

constexpr std::string_view kOutputStart = "\x1b]133;C\x07";

std::string text_of(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// What a pty with ONLCR makes of the text.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// A PNG's signature and IHDR, then a chunk that goes on past what follows.
std::string png_start_held_open(const std::string& png) {
  return png.substr(0, 33) + std::string("\0\0\x10\0tEXt", 8);
}

class OutputImageFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new test_images::ImageFolder;
    // Stripped of the creation time ImageMagick writes, so that the file's
    // bytes, shown as text when it is given back, are the same every run.
    folder_->convert(
        {"-size", "40x60", "-seed", "2", "plasma:", "-strip", "PNG32:" + folder_->path("p.png")});
    png_ = new std::string(text_of(folder_->read("p.png")));
  }
  static void TearDownTestSuite() {
    delete png_;
    delete folder_;
    png_ = nullptr;
    folder_ = nullptr;
  }
  // An opaque width × height PNG.
  static std::string opaque_png(uint32_t width, uint32_t height) {
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + ".png";
    folder_->convert({"-size", std::to_string(width) + "x" + std::to_string(height), "xc:red",
                      "-strip", "PNG32:" + folder_->path(name)});
    return text_of(folder_->read(name));
  }

  // 10 × 20 pixel cells on an 80 × 24 screen.
  VtTerminal terminal_{{24, 80, 10, 20}, {}};
  FeedOutput out_;

  static test_images::ImageFolder* folder_;
  static std::string* png_;
};

test_images::ImageFolder* OutputImageFiles::folder_ = nullptr;
std::string* OutputImageFiles::png_ = nullptr;

// The size of the opaque corner of a stored cell image: the drawn image.
PixelSize drawn_size(const VtTerminal& t) {
  const auto image = t.image_pixels(t.placements().at(0).image_key);
  if (!image) return {};
  const auto& pixels = *image->pixels;
  const auto opaque = [&](uint32_t x, uint32_t y) {
    return pixels[(std::size_t{y} * image->width + x) * 4 + 3] == 0xFF;
  };
  PixelSize size;
  while (size.width < image->width && opaque(size.width, 0)) ++size.width;
  while (size.height < image->height && opaque(0, size.height)) ++size.height;
  return size;
}

struct WatchCase {
  const char* name;
  std::string_view output;
  bool watching;
};

const WatchCase kWatchCases[] = {
    {"output start", "\x1b]133;C\x07", true},
    {"output start then status", "\x1b]133;C\x07\x1b]7501;state=working\x07", true},
    {"output start then colour", "\x1b]133;C\x07\x1b[1m", true},
    {"output start then command end", "\x1b]133;C\x07\x1b]133;D;0\x07", false},
    {"output start then folder", "\x1b]133;C\x07\x1b]7;file:///tmp\x07", false},
    {"output start then text", "\x1b]133;C\x07hello", false},
    {"output start then alternate screen", "\x1b]133;C\x07\x1b[?1049h", false},
    {"prompt start", "\x1b]133;A\x07", false},
    {"output start on alternate screen", "\x1b[?1049h\x1b]133;C\x07", false},
};

class WatchFollowsMarks : public ::testing::TestWithParam<WatchCase> {};

TEST_P(WatchFollowsMarks, AsTheOutputSays) {
  VtTerminal t({24, 80, 10, 20}, {});
  FeedOutput out;
  t.feed(GetParam().output, out);
  EXPECT_EQ(t.watching_files(), GetParam().watching);
}

INSTANTIATE_TEST_SUITE_P(Marks, WatchFollowsMarks, ::testing::ValuesIn(kWatchCases),
                         test_support::CaseName());

TEST_F(OutputImageFiles, PngAfterOutputStartShowsAtTheCursorAndTheTextFollows) {
  for (const bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "through a pty" : "as written");
    VtTerminal t({24, 80, 10, 20}, {});
    const std::string output = "ab\n" + std::string(kOutputStart) + *png_;
    t.feed(pty ? with_crlf(output) : output, out_);
    EXPECT_TRUE(t.watching_files());  // ready for another file
    t.feed("\x1b]133;D;0\x07$ ", out_);
    EXPECT_FALSE(t.watching_files());
    ASSERT_EQ(t.placements().size(), 1u);
    const auto placement = t.placements()[0];
    EXPECT_EQ(std::get<VirtualPlacement>(placement.kind), (VirtualPlacement{4, 3}));
    const auto image = t.image_pixels(placement.image_key);
    ASSERT_TRUE(image);
    EXPECT_EQ(*image->pixels, folder_->reading("p.png").pixels);
    // At the cursor (a LF as written keeps the column, the pty's CR LF
    // does not), and the text goes on below it at its start column.
    const uint64_t column = pty ? 0 : 2;
    const auto screen = t.snapshot();
    for (const int row : {1, 2, 3}) {
      const auto refs = core::placeholder_refs(screen.rows[row]);
      ASSERT_EQ(refs.size(), 4u) << row;
      EXPECT_EQ(refs[0].column, column) << row;
    }
    EXPECT_EQ(core::row_text(screen.rows[4]), std::string(column, ' ') + "$");
  }
}

TEST_F(OutputImageFiles, LargeImagesAreFittedAndNeverEnlarged) {
  struct Fit {
    uint32_t width, height;
    base::TermSize size;
    PixelSize drawn;
  };
  const Fit fits[] = {
      {40, 60, {24, 80, 10, 20}, {40, 60}},     {1600, 400, {24, 80, 10, 20}, {800, 200}},
      {400, 880, {24, 80, 10, 20}, {200, 440}}, {3, 1000, {24, 80, 10, 20}, {1, 440}},
      {100, 100, {1, 80, 10, 20}, {20, 20}},   // one row still gives one
      {100, 100, {3, 80, 0, 0}, {20, 20}},     // unknown cells are 10 × 20
      {500, 100, {24, 20, 8, 16}, {160, 32}},  // 20 columns of 8 pixels
  };
  for (const auto& fit : fits) {
    SCOPED_TRACE(std::to_string(fit.width) + "x" + std::to_string(fit.height));
    VtTerminal t(fit.size, {});
    t.feed(std::string(kOutputStart) + opaque_png(fit.width, fit.height), out_);
    ASSERT_EQ(t.placements().size(), 1u);
    EXPECT_EQ(drawn_size(t), fit.drawn);
  }
}

TEST_F(OutputImageFiles, DamagedFileShowsAsTheBytesItWas) {
  std::string damaged = opaque_png(40, 60);    // plain: its bytes as text are few
  damaged[damaged.find("IDAT") + 10] ^= 0x55;  // the image data and its CRC disagree
  for (const bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "through a pty" : "as written");
    VtTerminal t({24, 80, 10, 20}, {});
    VtTerminal plain({24, 80, 10, 20}, {});
    const std::string output = pty ? with_crlf(damaged + "\nok\n") : damaged + "\nok\n";
    t.feed(std::string(kOutputStart) + output, out_);
    plain.feed(output, out_);
    EXPECT_TRUE(t.placements().empty());
    EXPECT_FALSE(t.watching_files());
    EXPECT_EQ(core::screen_text(t.snapshot()), core::screen_text(plain.snapshot()));
    EXPECT_NE(core::screen_text(t.snapshot()).find("IHDR"), std::string::npos);
  }
}

TEST_F(OutputImageFiles, TruncatedFileIsHeldUntilItsTimeout) {
  const auto before = VtTerminal::Clock::now();
  terminal_.feed(std::string(kOutputStart) + png_->substr(0, 100), out_);
  EXPECT_TRUE(terminal_.placements().empty());
  EXPECT_EQ(core::screen_text(terminal_.snapshot()), "");
  const auto deadline = terminal_.image_file_deadline();
  ASSERT_TRUE(deadline);
  EXPECT_GE(*deadline, before + kHeldFileTimeout);
  terminal_.image_file_timeout(out_);
  EXPECT_FALSE(terminal_.image_file_deadline());
  EXPECT_FALSE(terminal_.watching_files());
  // Given back whole: the screen is what the bytes show as text.
  VtTerminal plain({24, 80, 10, 20}, {});
  plain.feed(png_->substr(0, 100), out_);
  EXPECT_EQ(core::screen_text(terminal_.snapshot()), core::screen_text(plain.snapshot()));
  EXPECT_NE(core::screen_text(terminal_.snapshot()), "");
  // What follows is ordinary output, even a whole file.
  terminal_.feed(*png_, out_);
  EXPECT_TRUE(terminal_.placements().empty());
}

TEST_F(OutputImageFiles, InlineFileInsideHeldOutputIsShownAsInlineFile) {
  const std::string inline_file = "\x1b]1337;File=inline=1:" + base::base64_encode(*png_) + "\x07";
  const std::string held = std::string(kOutputStart) + png_start_held_open(*png_) + "x";
  // Six of the introducer's seven bytes come with the held output.
  terminal_.feed(held + inline_file.substr(0, 6), out_);
  EXPECT_TRUE(terminal_.image_file_deadline());
  terminal_.feed(inline_file.substr(6) + "y", out_);
  EXPECT_FALSE(terminal_.image_file_deadline());
  ASSERT_EQ(terminal_.placements().size(), 1u);
  const auto text = core::screen_text(terminal_.snapshot());
  EXPECT_NE(text.find("IHDR"), std::string::npos);
  EXPECT_NE(text.find("y"), std::string::npos);
}

TEST_F(OutputImageFiles, TurnedOffTheOutputIsText) {
  terminal_.feed(kOutputStart, out_);
  ASSERT_TRUE(terminal_.watching_files());
  terminal_.set_image_files(false);
  EXPECT_FALSE(terminal_.watching_files());
  terminal_.feed(std::string(kOutputStart) + *png_, out_);
  EXPECT_FALSE(terminal_.watching_files());
  EXPECT_TRUE(terminal_.placements().empty());
  terminal_.set_image_files(true);
  terminal_.feed(std::string(kOutputStart) + *png_, out_);
  EXPECT_EQ(terminal_.placements().size(), 1u);
}

TEST_F(OutputImageFiles, MarksInGivenUpOutputComeInBatches) {
  std::string marks;
  for (int i = 0; i < 300; ++i) marks += "\x1b]133;A\x07";
  terminal_.feed(std::string(kOutputStart) + png_start_held_open(*png_) + marks, out_);
  ASSERT_EQ(out_.placed_marks.size(), 1u);  // the output start; the rest is held
  FeedOutput batch;
  terminal_.image_file_timeout(batch, 100);
  EXPECT_EQ(batch.placed_marks.size(), 100u);
  std::size_t placed = batch.placed_marks.size();
  while (terminal_.releasing()) {
    FeedOutput next;
    EXPECT_EQ(terminal_.feed_until_marks({}, next, 100), 0u);
    EXPECT_LE(next.placed_marks.size(), 100u);
    placed += next.placed_marks.size();
  }
  EXPECT_EQ(placed, 300u);
  // Later output comes after all of it.
  FeedOutput last;
  terminal_.feed("\x1b]133;B\x07", last);
  EXPECT_EQ(last.placed_marks.size(), 1u);
}

}  // namespace
}  // namespace marlinth::vt::images
