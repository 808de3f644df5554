// Image files a command writes to its terminal, through a real bash in a
// session host: a PNG made by ImageMagick and written with cat after the
// command's output-start mark reaches the client's screen as image cells,
// though the pty turned each of its LFs into CR LF; a truncated file shows
// as its bytes once the host stops holding it, and so does a whole one when
// the client turned image files off.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "child_process.hpp"
#include "image_magick.hpp"
#include "session_client_support.hpp"
#include "support/case_name.hpp"
#include "wait_for.hpp"

namespace marlinth::session::testing {
namespace {

using test_support::PrintTo;

namespace request = ipc::session::request;

// Cells on the client's screen that show part of an image.
std::size_t image_cells(const TestClient& client) {
  if (!client.shown()) return 0;
  std::size_t cells = 0;
  for (const auto& row : client.shown()->screen.rows) cells += core::placeholder_refs(row).size();
  return cells;
}

// shot.png, 40 × 60 pixels (4 × 3 cells of 10 × 20), and cut.png, its
// first 100 bytes, in `folder`; without the creation time ImageMagick
// writes, so the bytes shown as text are the same every run.
void make_image_files(const std::filesystem::path& folder) {
  const std::string png = (folder / "shot.png").string();
  test_support::ChildProcess magick(test_support::convert_program(),
                                    {"-size", "40x60", "xc:teal", "-strip", "PNG32:" + png});
  const std::string errors = magick.read_stderr();
  ASSERT_EQ(magick.wait_exit(), 0) << "convert failed: " << errors;
  std::ifstream in(png, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 100u);
  std::ofstream(folder / "cut.png", std::ios::binary) << bytes.substr(0, 100);
}

struct ImageFileCase {
  const char* name;
  bool image_files;  // what the client asks for
  const char* file;
  bool shown;
};

const ImageFileCase kImageFileCases[] = {
    {"whole file", true, "shot.png", true},
    {"truncated file", true, "cut.png", false},
    {"turned off", false, "shot.png", false},
};

class ServeImageFiles : public ::testing::TestWithParam<ImageFileCase> {};

TEST_P(ServeImageFiles, CatAfterTheOutputStart) {
  const ImageFileCase& c = GetParam();
  ServeOptions options;
  options.serve_args = {"--cell", "10x20"};
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  make_image_files(served->home());
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client && client->acknowledge_updates());
  if (!c.image_files) {
    ASSERT_TRUE(client->send(request::SetImageFiles{false}));
  }
  ASSERT_TRUE(client->type_line("cd " + served->home().string() + " && echo in-$((1))-home"));
  ASSERT_TRUE(client->wait_for_text("in-1-home")) << client->screen_text();
  // The program waits after the file, so nothing comes to end a held one.
  ASSERT_TRUE(client->type_line(std::string(R"(printf '\e]133;C\a'; cat )") + c.file +
                                "; read -r line; echo after-$line"));
  if (c.shown) {
    EXPECT_TRUE(test_support::wait_for("the image's cells", [&] {
      (void)client->next(TestClock::now() + std::chrono::milliseconds(50));
      return image_cells(*client) == 12;
    })) << client->screen_text();
  } else {
    // Its header's chunk name, as text.
    EXPECT_TRUE(client->wait_for_text("IHDR")) << client->screen_text();
  }
  ASSERT_TRUE(client->type_line("x"));
  ASSERT_TRUE(client->wait_for_text("after-x")) << client->screen_text();
  EXPECT_EQ(image_cells(*client), c.shown ? 12u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, ServeImageFiles, ::testing::ValuesIn(kImageFileCases),
                         test_support::CaseName());

}  // namespace
}  // namespace marlinth::session::testing
