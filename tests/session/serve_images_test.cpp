// Images reaching clients: files and sixels written by real programs (bash's
// cat and printf, img2sixel, chafa) in a served session arrive at a test
// client as pixel chunks and a placement list; large images in 8 MiB chunks,
// once; dropped images in `ImagesRemoved`; nothing for an older protocol;
// and a client that takes nothing is dropped while the others go on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "image_tools.hpp"
#include "session_client_support.hpp"
#include "support/case_name.hpp"
#include "support/text_files.hpp"
#include "wait_for.hpp"

namespace marlinth::session::testing {
namespace {

using test_support::PrintTo;

namespace event = ipc::session::event;

bool has_placements(const ipc::session::SessionEvent& e) {
  const auto* list = std::get_if<event::Placements>(&e);
  return list && !list->placements.empty();
}

bool any_image_event(const TestClient& client) {
  for (const auto& e : client.events())
    if (is<event::ImageData>(e) || is<event::Placements>(e) || is<event::ImagesRemoved>(e))
      return true;
  return false;
}

void make_fixtures(const std::filesystem::path& folder, const std::string& script) {
  const auto failed = test_support::run_bash_in(folder, script);
  ASSERT_FALSE(failed) << *failed;
}

// A PNG of 40 × 40 pixels (4 × 2 cells of the default 10 × 20) and the OSC
// 1337 sequence that shows it, written to f.seq.
constexpr const char* kPngSequence =
    "convert -size 40x40 -seed 5 plasma:fractal -depth 8 f.png"
    " && printf '\\e]1337;File=inline=1:%s\\a' \"$(base64 -w0 f.png)\" > f.seq";

// A sixel of one painted column whose declared raster is `width` × `height`:
// the rest is filled with register 0, so the image is that large.
std::string sixel_of(uint32_t width, uint32_t height) {
  return "\\eP0;0;0q\\\"1;1;" + std::to_string(width) + ";" + std::to_string(height) + "#1~\\e\\\\";
}

TEST(ServeImages, AnInlinePngArrivesAsItsDecodedPixelsWithAPlacement) {
  test_support::TempFolder folder("marlinth-images");
  make_fixtures(folder.path(), kPngSequence);
  const auto reading = test_support::imagemagick_rgba(folder.path(), "f.png");
  ASSERT_TRUE(reading);
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line("cat " + (folder.path() / "f.seq").string()));
  const auto placed = wait_for_placed_image(*client);
  ASSERT_TRUE(placed);
  EXPECT_TRUE(
      std::holds_alternative<ipc::session::placement_kind::Virtual>(placed->placement.kind));
  const ReceivedImage& image = placed->image;
  EXPECT_EQ(image.width, 40u);
  EXPECT_EQ(image.height, 40u);
  EXPECT_EQ(image.offsets, std::vector<uint32_t>{0});
  EXPECT_EQ(std::string(image.pixels.begin(), image.pixels.end()), reading->pixels);
}

TEST(ServeImages, Img2sixelOutputArrivesAsImageMagickReadsIt) {
  test_support::TempFolder folder("marlinth-images");
  make_fixtures(folder.path(),
                "convert -size 50x40 -seed 7 plasma:fractal -depth 8 in.png"
                " && img2sixel -o f.six in.png");
  const auto reading = test_support::imagemagick_rgba(folder.path(), "f.six");
  ASSERT_TRUE(reading);
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line("cat " + (folder.path() / "f.six").string()));
  const auto placed = wait_for_placed_image(*client);
  ASSERT_TRUE(placed);
  EXPECT_TRUE(
      std::holds_alternative<ipc::session::placement_kind::Virtual>(placed->placement.kind));
  const ReceivedImage& image = placed->image;
  // The cell image holds the sixel in its top-left corner.
  ASSERT_GE(image.width, reading->width);
  ASSERT_GE(image.height, reading->height);
  std::size_t differing = 0;
  for (uint32_t y = 0; y < reading->height; ++y) {
    for (uint32_t x = 0; x < reading->width; ++x) {
      const std::size_t ours = (std::size_t{y} * image.width + x) * 4;
      const std::size_t theirs = (std::size_t{y} * reading->width + x) * 4;
      if (image.pixels[ours + 3] == 0) continue;  // kept clear; ImageMagick paints it black
      for (std::size_t c = 0; c < 4; ++c) {
        const int mine = image.pixels[ours + c];
        const int other = static_cast<uint8_t>(reading->pixels[theirs + c]);
        if (std::abs(mine - other) > 1 && differing++ == 0)
          ADD_FAILURE() << "pixel " << x << "," << y << " channel " << c << ": " << mine << " vs "
                        << other;
      }
    }
  }
  EXPECT_EQ(differing, 0u);
}

struct ChafaCase {
  const char* name;
  const char* format;
  bool shown;
};

class ServeChafa : public ::testing::TestWithParam<ChafaCase> {};

// Chafa's iTerm format sends a TIFF, which no decoder here reads: it is
// dropped with nothing shown and nothing sent.
TEST_P(ServeChafa, ShowsWhatItCanDecode) {
  const ChafaCase& c = GetParam();
  test_support::TempFolder folder("marlinth-images");
  make_fixtures(folder.path(), "convert -size 60x40 -seed 3 plasma:fractal -depth 8 in.png");
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line(std::string("chafa -f ") + c.format + " --size 12x6 " +
                                (folder.path() / "in.png").string() + "; echo chafa-$((40+2))"));
  if (c.shown) {
    const auto list = client->wait_for(has_placements);
    ASSERT_TRUE(list);
    const auto key = std::get<event::Placements>(*list).placements.at(0).image_key;
    EXPECT_TRUE(received_images(*client).contains(key));
    return;
  }
  ASSERT_TRUE(client->wait_for_text("chafa-42")) << client->screen_text();
  EXPECT_FALSE(any_image_event(*client));
  const std::string text = client->screen_text();
  EXPECT_EQ(text.find("1337"), std::string::npos) << text;
  EXPECT_EQ(text.find("File="), std::string::npos) << text;
  for (const auto& row : client->shown()->screen.rows)
    EXPECT_TRUE(core::placeholder_refs(row).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, ServeChafa,
                         ::testing::Values(ChafaCase{"sixel", "sixel", true},
                                           ChafaCase{"iterm_tiff", "iterm", false}),
                         test_support::CaseName());

TEST(ServeImages, AClientBeforeProtocol13GetsNoImageEvents) {
  test_support::TempFolder folder("marlinth-images");
  make_fixtures(folder.path(), kPngSequence);
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto old_client = TestClient::connect(served->socket_path(), 1, 12);
  auto new_client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(old_client && new_client);
  ASSERT_EQ(old_client->version(), 12);
  ASSERT_TRUE(
      new_client->type_line("cat " + (folder.path() / "f.seq").string() + "; echo shown-$((6*7))"));
  ASSERT_TRUE(new_client->wait_for(has_placements));
  ASSERT_TRUE(old_client->wait_for_text("shown-42"));
  EXPECT_FALSE(any_image_event(*old_client));
}

TEST(ServeImages, ALargeImageArrivesInEightMebibyteChunksOnce) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // 2560 × 2048 pixels in cells of 10 × 20: a cell image of 2560 × 2060,
  // 21,094,400 bytes.
  ASSERT_TRUE(client->type_line("printf '" + sixel_of(2560, 2048) + "'"));
  const auto list = client->wait_for(has_placements);
  ASSERT_TRUE(list) << host_log(*served);
  const auto key = std::get<event::Placements>(*list).placements.at(0).image_key;
  const std::vector<uint32_t> chunks{0, 8388608, 16777216};
  EXPECT_EQ(received_images(*client).at(key).offsets, chunks);
  EXPECT_EQ(received_images(*client).at(key).pixels.size(), 2560u * 2060u * 4u);
  ASSERT_TRUE(client->type_line("echo again-$((3*3))"));
  ASSERT_TRUE(client->wait_for_text("again-9"));
  EXPECT_EQ(received_images(*client).at(key).offsets, chunks);
}

TEST(ServeImages, ImagesTheStoreEvictsAreNamedInImagesRemoved) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  // Two images drawn from the top-left corner (sixel display mode): 237.6
  // and 100 MB, together past the store's 320 MiB, so the second evicts the
  // first (key 0); the second covers the first's cells, so only it is shown.
  ASSERT_TRUE(client->type_line("printf '\\e[?80h" + sixel_of(10000, 5940) + sixel_of(10000, 2500) +
                                "\\e[?80l'"));
  const auto removed = client->wait_for([](const ipc::session::SessionEvent& e) {
    const auto* keys = std::get_if<event::ImagesRemoved>(&e);
    return keys && std::ranges::find(keys->keys, 0u) != keys->keys.end();
  });
  EXPECT_TRUE(removed);
}

// The other client speaks protocol 12, so it shows only that the loop goes
// on: it gets its updates while the stalled client's images wait and the
// stalled client is dropped.
TEST(ServeImages, AClientThatTakesNothingIsDroppedWithoutStallingTheOthers) {
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto stalled = TestClient::connect(served->socket_path());
  auto other = TestClient::connect(served->socket_path(), 1, 12);
  ASSERT_TRUE(stalled && other);
  // 237.6 MB: 29 chunks, more than a queue holds.
  ASSERT_TRUE(other->type_line("printf '" + sixel_of(10000, 5940) + "'; echo after-$((5*5))"));
  EXPECT_TRUE(other->wait_for_text("after-25")) << host_log(*served);
  EXPECT_TRUE(test_support::wait_for("the stalled client to be dropped", [&] {
    return host_log(*served).find("isn't taking its images; dropping it") != std::string::npos;
  }));
  ASSERT_TRUE(other->type_line("echo still-$((6*6))"));
  EXPECT_TRUE(other->wait_for_text("still-36"));
}

}  // namespace
}  // namespace marlinth::session::testing
