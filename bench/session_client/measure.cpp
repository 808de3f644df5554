/*
 * Measures how long a session takes to show the effect of typed input, and reads out its screen
 * and its kept past, all by driving a ScreenClient. Each measurement first waits until the screen
 * is ready, which also guarantees that a first update was applied and client.screen() is not null
 * afterwards. The timed ones then take the clock, send input and block in one of the client's
 * waits. Those waits read events on the calling thread, so the figures include receiving and
 * applying updates. One deadline runs through all waits of a call, and the first error ends it
 * without partial figures.
 */
#include "measure.hpp"

#include <algorithm>
#include <numeric>
#include <vector>

#include "ipc/session/input_events.hpp"

namespace marlinth::bench {
namespace {

namespace session = ipc::session;

// Lines are ended before they wrap, so every key lands on the row it was
// typed on; 40 columns fit any view this is used with.
constexpr size_t kKeysPerLine = 40;

// Returns at once when the text is already on the shown screen. Without a text any screen will do,
// so at most the first update is awaited.
base::Status wait_ready(ScreenClient& client, const std::optional<std::string>& ready,
                        Clock::time_point deadline) {
  if (!ready) return client.wait_for([](const core::Screen&) { return true; }, deadline);
  return client.wait_for([&](const core::Screen& s) { return screen_shows(s, *ready); }, deadline);
}

// A printable key as a keyboard gives it: the character, unmodified, typing
// itself.
session::request::Key character_key(char ch) {
  const std::string text(1, ch);
  session::KeyEvent event;
  event.key = session::key::Character{text};
  event.bare_key = session::key::Character{text};
  event.layout_key = static_cast<char32_t>(ch);
  event.text = text;
  return session::request::Key{event};
}

// The position comes from an earlier screen and may lie outside a newer, smaller one; that counts
// as not shown instead of reading past the cells.
bool shows_at(const core::Screen& screen, uint16_t row, uint16_t col, char ch) {
  return row < screen.rows.size() && col < screen.rows[row].cells.size() &&
         screen.rows[row].cells[col].ch == static_cast<char32_t>(ch);
}

// Takes a signed row because end_line counts back from the cursor: with the cursor on row 1, row -
// 2 is -1. Such a row gives an empty text, which cannot equal the full line being looked for.
std::string row_text_at(const core::Screen& screen, int row) {
  if (row < 0 || static_cast<size_t>(row) >= screen.rows.size()) return {};
  return core::row_text(screen.rows[static_cast<size_t>(row)]);
}

// Enter after a line of keys: the terminal echoes the line break, then `cat`
// writes the line back; both land before the next key is timed.
base::Status end_line(ScreenClient& client, const std::string& typed, Clock::time_point deadline) {
  if (auto sent = client.send(session::request::Text{"\r"}); !sent) return sent;
  return client.wait_for(
      [&](const core::Screen& s) {
        // If the keys were typed on row 4, the echoed break moves to row 5, `cat` fills that row,
        // and the cursor ends at row 6, column 0, with the line on rows 5 and 4. Counting from the
        // cursor also holds when the screen scrolled in between.
        const int row = s.cursor.row;
        return s.cursor.col == 0 && row_text_at(s, row - 1) == typed &&
               row_text_at(s, row - 2) == typed;
      },
      deadline);
}

std::chrono::nanoseconds percentile(const std::vector<std::chrono::nanoseconds>& sorted,
                                    double fraction) {
  const auto index = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(index, sorted.size() - 1)];
}

}  // namespace

// The marker must not be on the screen before the line is sent, nor in the echo of the line
// itself: the wait accepts any row that contains it and looks at the current screen first.
base::Result<Throughput> measure_throughput(ScreenClient& client,
                                            const std::optional<std::string>& ready,
                                            const std::string& line, const std::string& marker,
                                            Clock::time_point deadline) {
  if (auto waited = wait_ready(client, ready, deadline); !waited) {
    return std::unexpected(std::move(waited.error()));
  }
  // Taken after the ready wait, so updates that belong to the prompt are left out of the
  // difference.
  const uint64_t before = client.updates();
  const auto start = Clock::now();
  if (auto sent = client.send(session::request::Text{line + "\r"}); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  auto seen =
      client.wait_for([&](const core::Screen& s) { return screen_shows(s, marker); }, deadline);
  if (!seen) return std::unexpected(std::move(seen.error()));
  return Throughput{Clock::now() - start, client.updates() - before};
}

base::Result<std::chrono::nanoseconds> measure_image(ScreenClient& client,
                                                     const std::optional<std::string>& ready,
                                                     const std::string& line,
                                                     Clock::time_point deadline) {
  if (auto waited = wait_ready(client, ready, deadline); !waited) {
    return std::unexpected(std::move(waited.error()));
  }
  // Nothing is read between sending and wait_for_image, so the flags it clears on entry cannot
  // drop an answer to this line.
  const auto start = Clock::now();
  if (auto sent = client.send(session::request::Text{line + "\r"}); !sent) {
    return std::unexpected(std::move(sent.error()));
  }
  if (auto placed = client.wait_for_image(deadline); !placed) {
    return std::unexpected(std::move(placed.error()));
  }
  return Clock::now() - start;
}

// Keeps one key under way at a time: the next is sent only after the previous one showed, so the
// times do not overlap. Up to 40 keys stay on one line; beyond that the program must also write
// each finished line back, as end_line waits for that copy.
base::Result<LatencyFigures> measure_key_latency(ScreenClient& client,
                                                 const std::optional<std::string>& ready,
                                                 size_t keys, Clock::time_point deadline) {
  if (auto waited = wait_ready(client, ready, deadline); !waited) {
    return std::unexpected(std::move(waited.error()));
  }
  std::vector<std::chrono::nanoseconds> times;
  times.reserve(keys);
  std::string typed;
  for (size_t i = 0; i < keys; ++i) {
    // Done before the clock is read for the next key, so ending a line is in none of the times.
    if (typed.size() == kKeysPerLine) {
      if (auto ended = end_line(client, typed, deadline); !ended) {
        return std::unexpected(std::move(ended.error()));
      }
      typed.clear();
    }
    // A copy, because the wait below applies updates to the client's screen and the cursor moves
    // on with the echo; the check needs the place where the key was typed.
    const core::ScreenCursor at = client.screen()->cursor;
    // Runs through a to z and starts over, so key 26 is 'a' again and neighbouring keys differ.
    const char ch = static_cast<char>('a' + i % 26);
    const auto start = Clock::now();
    if (auto sent = client.send(character_key(ch)); !sent) {
      return std::unexpected(std::move(sent.error()));
    }
    auto echoed = client.wait_for(
        [&](const core::Screen& s) { return shows_at(s, at.row, at.col, ch); }, deadline);
    if (!echoed) return std::unexpected(std::move(echoed.error()));
    times.push_back(Clock::now() - start);
    typed.push_back(ch);
  }
  LatencyFigures figures;
  figures.keys = times.size();
  // With zero keys the figures stay zero; going on would call percentile on an empty list and
  // divide by zero.
  if (times.empty()) return figures;
  // Both percentile and taking the last element as the maximum rely on ascending order.
  std::ranges::sort(times);
  figures.p50 = percentile(times, 0.50);
  figures.p99 = percentile(times, 0.99);
  figures.max = times.back();
  // The signed divisor keeps the duration's arithmetic signed; the mean is cut to whole
  // nanoseconds.
  figures.mean = std::accumulate(times.begin(), times.end(), std::chrono::nanoseconds{0}) /
                 static_cast<int64_t>(times.size());
  return figures;
}

base::Result<std::string> screen_text_when(ScreenClient& client,
                                           const std::optional<std::string>& until,
                                           Clock::time_point deadline) {
  if (auto waited = wait_ready(client, until, deadline); !waited) {
    return std::unexpected(std::move(waited.error()));
  }
  // No event is read after the wait, so this is the very screen that met the condition.
  return core::screen_text(*client.screen());
}

base::Result<KeptPast> kept_past(ScreenClient& client, Clock::time_point deadline) {
  // The replay description can arrive before any update, so without this wait the screen read
  // below could still be null.
  if (auto waited = wait_ready(client, std::nullopt, deadline); !waited) {
    return std::unexpected(std::move(waited.error()));
  }
  auto replay = client.replay_info(deadline);
  if (!replay) return std::unexpected(std::move(replay.error()));
  return KeptPast{client.screen()->history, *replay};
}

}  // namespace marlinth::bench
