// `marlinth imgcat` shown for real: bash in a served session runs the client
// from the build tree on PNGs made by ImageMagick, a small one (one OSC 1337
// sequence) and one of about 10 MB (past the size one sequence may carry, so
// in pieces), and a test client gets `ImageData` holding the very pixels
// ImageMagick reads from the file. Then the same from inside tmux started in
// that bash with passthrough allowed: imgcat wraps each piece for tmux, tmux
// hands them on, and the same pixels arrive.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "image_magick.hpp"
#include "image_tools.hpp"
#include "session_client_support.hpp"
#include "support/case_name.hpp"
#include "support/text_files.hpp"
#include "tmux_support.hpp"
#include "wait_for.hpp"

namespace marlinth::session::testing {
namespace {

// Whole cells of 10 × 20 pixels, so the cell image is the file's own size;
// the screen is as wide as the large image, so nothing is scaled down.
constexpr uint16_t kImgcatColumns = 200;

// The two files, made once for the suite: random pixels, so the large one
// barely compresses (2000 × 1700 × 3 bytes), and 8 bits a channel, so
// ImageMagick and our decoder read the same values.
struct ImgcatFiles {
  test_support::TempFolder folder{"marlinth-imgcat"};
  test_support::RgbaReading small;
  test_support::RgbaReading large;
};

ImgcatFiles* imgcat_files = nullptr;

struct ImgcatCase {
  const char* name;
  const char* file;
  bool large;
  bool through_tmux;
};

const ImgcatCase kImgcatCases[] = {
    {"small png", "small.png", false, false},
    {"ten megabyte png", "large.png", true, false},
    {"small png through tmux", "small.png", false, true},
    {"ten megabyte png through tmux", "large.png", true, true},
};

class ServeImgcat : public ::testing::TestWithParam<ImgcatCase> {
 public:
  static void SetUpTestSuite() {
    imgcat_files = new ImgcatFiles;
    const std::string convert = test_support::convert_program();
    const auto failed = test_support::run_bash_in(
        imgcat_files->folder.path(),
        convert + " -size 40x60 -seed 11 plasma:fractal -depth 8 -strip small.png && " + convert +
            " -size 2000x1700 -seed 13 xc: +noise Random -depth 8 -strip large.png");
    ASSERT_FALSE(failed) << *failed;
    auto small = test_support::imagemagick_rgba(imgcat_files->folder.path(), "small.png");
    auto large = test_support::imagemagick_rgba(imgcat_files->folder.path(), "large.png");
    ASSERT_TRUE(small && large);
    imgcat_files->small = std::move(*small);
    imgcat_files->large = std::move(*large);
  }
  static void TearDownTestSuite() {
    delete imgcat_files;
    imgcat_files = nullptr;
  }
};

// Starts tmux in the session's bash on a private server, with passthrough
// allowed and a plain bash in its pane, and waits for that bash to answer.
void start_tmux_in(TestClient& client, const TmuxServer& tmux) {
  const auto config = tmux.folder() / "passthrough.conf";
  test_support::put_file(config,
                         "set -g allow-passthrough on\n"
                         "set -g default-command '/bin/bash --norc --noprofile'\n");
  const std::string folder = tmux.folder().string();
  ASSERT_TRUE(client.type_line("TMUX_TMPDIR=" + folder + " tmux -L marlinth-test -f " +
                               config.string() + " new-session"));
  ASSERT_TRUE(test_support::wait_for("tmux's pane to be listed", [&] {
    const auto panes = tmux.run({"list-panes", "-a"});
    return panes && !panes->empty();
  }));
  ASSERT_TRUE(client.type_line("echo in-tmux-$((20+1)) $TMUX"));
  ASSERT_TRUE(client.wait_for_text("in-tmux-21 " + folder)) << client.screen_text();
}

TEST_P(ServeImgcat, TheClientGetsTheFilesPixels) {
  const ImgcatCase& c = GetParam();
  ASSERT_TRUE(imgcat_files);
  const test_support::RgbaReading& reading = c.large ? imgcat_files->large : imgcat_files->small;
  ServeOptions options;
  options.cols = kImgcatColumns;
  options.serve_args = {"--cell", "10x20"};
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client && client->acknowledge_updates());
  std::unique_ptr<TmuxServer> tmux;
  if (c.through_tmux) {
    tmux = std::make_unique<TmuxServer>();
    start_tmux_in(*client, *tmux);
    if (HasFatalFailure()) return;
  }
  const auto file = imgcat_files->folder.path() / c.file;
  ASSERT_TRUE(client->type_line(MARLINTH_BUILD_DIR "/src/cli/marlinth imgcat " + file.string()));
  const auto placed = wait_for_placed_image(*client);
  ASSERT_TRUE(placed) << host_log(*served);
  const ReceivedImage& image = placed->image;
  EXPECT_EQ(image.width, reading.width);
  EXPECT_EQ(image.height, reading.height);
  ASSERT_EQ(image.pixels.size(), reading.pixels.size());
  EXPECT_TRUE(std::string(image.pixels.begin(), image.pixels.end()) == reading.pixels)
      << "the pixels differ from ImageMagick's reading of " << c.file;
}

INSTANTIATE_TEST_SUITE_P(Files, ServeImgcat, ::testing::ValuesIn(kImgcatCases),
                         test_support::CaseName());

}  // namespace
}  // namespace marlinth::session::testing
