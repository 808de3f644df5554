// The session host's live screen and updates against the full path they
// replace. Each turn the host takes one live snapshot, drawing again only the
// rows whose change stamp moved, and finds the rows to send once for all
// consumers that last got the same screen, skipping rows whose stamps match.
// The full path takes a whole snapshot and compares every row for each
// consumer. Output from the benchmark corpora (samples made by their
// generator) and the differential suites' cases goes in in chunks, the
// terminal now and then resized; after every chunk the two snapshots must be
// equal, every client's update must encode to the same bytes, and the replay
// rings must hold the same frames.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/replay.hpp"
#include "core/screen_update.hpp"
#include "ipc/session/events.hpp"
#include "support/corpus_sample.hpp"
#include "support/vt_diff/shared_cases.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::session {
namespace {

// What a consumer remembered on the full path: a copy of its last screen.
struct FullPathState {
  std::optional<core::Screen> previous;
  uint64_t count = 0;
};

std::optional<int32_t> full_path_scroll(const core::Screen& p, const core::Screen& next) {
  if (p.size != next.size) return std::nullopt;
  if ((p.modes ^ next.modes) & core::mode::kAlternateScreen) return std::nullopt;
  if (p.hidden != next.hidden) return 0;
  if (next.top_line >= p.top_line) {
    const auto pos = core::row_of_line(p, next.top_line);
    if (!pos.visible) return std::nullopt;
    return static_cast<int32_t>(pos.row);
  }
  const auto pos = core::row_of_line(next, p.top_line);
  if (!pos.visible) return std::nullopt;
  return -static_cast<int32_t>(pos.row);
}

// The update the full path built: the previous screen's rows moved, then
// every row compared.
core::ScreenUpdate full_path_update(FullPathState& state, const core::Screen& next) {
  core::ScreenUpdate u;
  u.number = ++state.count;
  const auto scroll = state.previous ? full_path_scroll(*state.previous, next) : std::nullopt;
  if (!scroll) {
    for (size_t i = 0; i < next.rows.size(); ++i)
      u.rows.push_back({static_cast<uint16_t>(i), next.rows[i].cells, next.rows[i].wrapped});
  } else {
    u.base = u.number - 1;
    u.scroll = *scroll;
    std::vector<core::Row> moved = state.previous->rows;
    core::shift_rows(moved, *scroll, next.size.cols);
    for (size_t i = 0; i < std::min(moved.size(), next.rows.size()); ++i) {
      if (moved[i] != next.rows[i])
        u.rows.push_back({static_cast<uint16_t>(i), next.rows[i].cells, next.rows[i].wrapped});
    }
  }
  u.size = next.size;
  u.top_line = next.top_line;
  u.history = next.history;
  u.scroll_offset = next.scroll_offset;
  u.cursor = next.cursor;
  u.modes = next.modes;
  u.title = next.title;
  u.colors = next.colors;
  state.previous = next;
  return u;
}

std::vector<uint8_t> encoded(const core::ScreenUpdate& update) {
  auto body = ipc::session::encode_session_event(ipc::session::event::Update{update});
  EXPECT_TRUE(body.has_value());
  return body.value_or(std::vector<uint8_t>{});
}

// A client of the live screen, taking an update every `every` chunks and
// forgetting what it has every `forgets` chunks (as a full queue makes it).
struct Client {
  const char* name;
  int every;
  int forgets;
  core::UpdateState shared;
  FullPathState full;
};

constexpr int kEncodedEvery = 5;

const base::TermSize kSizes[] = {{24, 80, 0, 0}, {30, 100, 0, 0}, {20, 60, 0, 0}, {24, 80, 0, 0}};

// Plays `bytes` in chunks of 1 to `max_chunk` bytes through both paths.
void play_both_ways(std::string_view bytes, size_t max_chunk, bool resize, uint32_t seed) {
  auto terminal = vt::VtTerminal(kSizes[0], vt::TerminalOptions{});
  std::vector<Client> clients = {
      {"every chunk", 1, 0, {}, {}},
      {"every third chunk", 3, 0, {}, {}},
      {"forgets now and then", 1, 7, {}, {}},
  };
  core::ReplayRing ring;
  core::ReplayRing full_path_ring;
  std::mt19937 random(seed);
  size_t at = 0;
  for (int chunk = 1; at < bytes.size(); ++chunk) {
    const size_t n = std::uniform_int_distribution<size_t>(1, max_chunk)(random);
    vt::FeedOutput out;
    terminal.feed(bytes.substr(at, n), out);
    at += n;
    if (resize && chunk % 11 == 0) terminal.resize(kSizes[(chunk / 11) % 4], {});
    SCOPED_TRACE("chunk " + std::to_string(chunk) + " ending at byte " + std::to_string(at));

    core::SharedUpdates live(terminal.live_snapshot(core::mode::kNoEcho));
    core::Screen full = terminal.snapshot_at(0);
    full.modes |= core::mode::kNoEcho;
    ASSERT_EQ(live.screen()->screen, full);

    if (chunk % 2 == 0) {
      core::replay_push(ring, live, static_cast<uint64_t>(chunk));
      core::SharedUpdates unshared(core::share_screen(full));
      core::replay_push(full_path_ring, unshared, static_cast<uint64_t>(chunk));
      ASSERT_EQ(ring.frames.size(), full_path_ring.frames.size());
      ASSERT_EQ(ring.frames.back(), full_path_ring.frames.back());
    }
    for (auto& client : clients) {
      SCOPED_TRACE(client.name);
      if (client.forgets != 0 && chunk % client.forgets == 0) {
        core::forget_last_screen(client.shared);
        client.full.previous.reset();
      }
      if (chunk % client.every != 0) continue;
      const core::ScreenUpdate update = live.update(client.shared);
      const core::ScreenUpdate expected = full_path_update(client.full, full);
      ASSERT_EQ(update, expected);
      // The encoding is a function of the update; encoding a share of them
      // shows the bytes agree without spending the sanitizers' time on all.
      if (chunk % kEncodedEvery == 0) {
        ASSERT_EQ(encoded(update), encoded(expected));
      }
    }
  }
}

struct CorpusCase {
  char letter;
  size_t max_chunk;
};

class LiveUpdatesOnCorpora : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(LiveUpdatesOnCorpora, MatchTheFullPathChunkByChunk) {
  // Enough for the corpus to scroll, recolour and redraw many screens, few
  // enough bytes to stay quick under the sanitizers.
  constexpr size_t kSampleBytes = 16 * 1024;
  const std::string sample = test_support::corpus_sample(GetParam().letter, kSampleBytes);
  ASSERT_GE(sample.size(), kSampleBytes);
  play_both_ways(sample, GetParam().max_chunk, true, static_cast<uint32_t>(GetParam().letter));
}

INSTANTIATE_TEST_SUITE_P(Corpora, LiveUpdatesOnCorpora,
                         ::testing::Values(CorpusCase{'a', 1000}, CorpusCase{'b', 1000},
                                           CorpusCase{'c', 800}, CorpusCase{'d', 3000}),
                         [](const auto& info) { return std::string(1, info.param.letter); });

TEST(LiveUpdates, MatchTheFullPathOnTheDifferentialCases) {
  uint32_t seed = 1;
  for (const auto& c : vt::testing::shared_diff_cases()) {
    SCOPED_TRACE(c.name);
    play_both_ways(c.input, 48, false, seed++);
    if (HasFatalFailure()) return;
  }
}

// What the corpora rarely do: screen-wide reverse video, the alternate
// screen, scroll regions, inserted and deleted lines and cells, hyperlinks,
// combining marks, wide characters, titles and colour changes.
TEST(LiveUpdates, MatchTheFullPathThroughModesAndRegions) {
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    bytes += "line " + std::to_string(i) + " \x1b]8;;https://example.com/" + std::to_string(i) +
             "\x07link\x1b]8;;\x07 e\xcc\x81 \xe4\xb8\xad\xe6\x96\x87\r\n";
    if (i % 5 == 0) bytes += "\x1b[?5h";
    if (i % 5 == 2) bytes += "\x1b[?5l";
    if (i % 7 == 3) bytes += "\x1b[?1049h\x1b[H\x1b[2Jalternate " + std::to_string(i) + "\r\n";
    if (i % 7 == 5) bytes += "\x1b[?1049l";
    if (i % 4 == 1) bytes += "\x1b[5;15r\x1b[10;1H\x1b[2L\x1b[3M\x1b[r";
    if (i % 6 == 4) bytes += "\x1b[3;4H\x1b[5@\x1b[2P\x1b[4X\x1b[1K";
    if (i % 9 == 8) bytes += "\x1b]0;title " + std::to_string(i) + "\x07\x1b]4;1;rgb:10/20/30\x07";
    if (i % 10 == 9) bytes += "\x1b#8\x1b[2J\x1b[H";
  }
  play_both_ways(bytes, 160, true, 99);
}

}  // namespace
}  // namespace marlinth::session
