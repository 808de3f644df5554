/*
 * Drives six screens in turn through screen_update, the session event writer, a socket pair, the
 * event reader and apply_update. The host state and the client's copy both live across the steps.
 * What a step should send therefore depends on the screen before it, and reordering the table
 * changes the expected bases, scrolls and row counts.
 */
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/screen.hpp"
#include "core/screen_update.hpp"
#include "ipc/session/events.hpp"
#include "ipc/socket_pair.hpp"

namespace marlinth::ipc::session {
namespace {

constexpr base::TermSize kSize{4, 10, 8, 16};

// The screen showing `lines` of output from absolute line `top`: line n
// reads "line n".
core::Screen screen_at(uint64_t top, base::TermSize size = kSize) {
  core::Screen screen = core::blank_screen(size);
  screen.top_line = top;
  screen.history = static_cast<uint32_t>(top);
  for (uint16_t row = 0; row < size.rows; ++row) {
    const std::string text = "line " + std::to_string(top + row);
    for (size_t col = 0; col < text.size() && col < size.cols; ++col)
      screen.rows[row].cells[col].ch = text[col];
  }
  screen.cursor.row = static_cast<uint16_t>(size.rows - 1);
  return screen;
}

// The host turns each screen into an update and sends it as an event over a
// real socket; the client applies what it decodes. After every step the
// client shows exactly the host's screen.
TEST(SessionUpdate, ClientRebuildsTheHostScreenFromDecodedUpdates) {
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  core::UpdateState host;
  std::optional<core::ShownScreen> client;

  struct Step {
    const char* name;
    core::Screen screen;
    // Number of the update this one builds on, or nullopt for a complete one. Complete updates are
    // numbered too, which is why the fifth step has base 4.
    std::optional<uint64_t> base;
    int32_t scrolled;
    size_t rows_sent;
  };
  // Only the colours and title are taken from this screen; its rows are not sent.
  core::Screen recoloured = screen_at(13);
  recoloured.colors = {{core::CellColor::background(), 0x10, 0x20, 0x30}};
  recoloured.title = "build";
  const Step steps[] = {
      {"first update is complete", screen_at(10), std::nullopt, 0, 4},
      {"one line of output scrolls by one row", screen_at(11), 1, 1, 1},
      {"view scrolled back three lines", screen_at(8), 2, -3, 3},
      {"a jump of a whole screen is complete", screen_at(12), std::nullopt, 0, 4},
      {"only colours and title changed",
       [&] {
         core::Screen s = screen_at(12);
         s.colors = recoloured.colors;
         s.title = recoloured.title;
         return s;
       }(),
       4, 0, 0},
      {"resize is complete", screen_at(12, {5, 12, 8, 16}), std::nullopt, 0, 5},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    const core::ScreenUpdate update = core::screen_update(host, core::share_screen(step.screen));
    ASSERT_TRUE(
        write_session_event(pair.server->connection.writer, event::Update{update}).has_value());

    auto got = read_session_event(pair.client->reader);
    ASSERT_TRUE(got.has_value()) << got.error().text();
    const auto* received = std::get_if<event::Update>(&*got);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(received->update.base, step.base);
    EXPECT_EQ(received->update.scroll, step.scrolled);
    EXPECT_EQ(received->update.rows.size(), step.rows_sent);

    // Applies the decoded update, not the local one, so a field lost on the wire shows up below.
    auto applied = core::apply_update(client, received->update);
    ASSERT_TRUE(applied.has_value());
    ASSERT_TRUE(client.has_value());
    EXPECT_EQ(client->number, update.number);
    EXPECT_EQ(client->screen.rows, step.screen.rows);
    EXPECT_EQ(client->screen.top_line, step.screen.top_line);
    EXPECT_EQ(client->screen.size, step.screen.size);
    EXPECT_EQ(client->screen.colors, step.screen.colors);
    EXPECT_EQ(client->screen.title, step.screen.title);
    EXPECT_EQ(client->screen.cursor, step.screen.cursor);
  }
}

}  // namespace
}  // namespace marlinth::ipc::session
