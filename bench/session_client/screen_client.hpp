#pragma once
// A session client that behaves as a real one does: it says hello, gives the
// size of its view, applies every screen update to the screen it keeps and
// asks for the next update as soon as it has applied one (so the host sends
// updates at the pace the client takes them, never more than one ahead).
// Image chunks and placement lists are counted, the last description of the
// replay ring is kept; other events are decoded and dropped.
//
// Every read has a deadline; the session ending, the connection closing or a
// malformed update ends a wait with an error.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "base/term_size.hpp"
#include "core/replay.hpp"
#include "core/screen.hpp"
#include "core/screen_update.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session/requests.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::bench {

enum class ClientError {
  NoInstance,
  NoEndpoint,
  Connect,
  Hello,
  Send,
  Read,
  SessionEnded,
  BadUpdate,
  TimedOut,
};
std::string_view describe(ClientError error);

using Clock = std::chrono::steady_clock;

class ScreenClient {
 public:
  // Connects to the session's endpoint in this user's runtime directory (and
  // MARLINTH_INSTANCE's instance) and asks for a view of `size`.
  static base::Result<ScreenClient> open(ipc::SessionId session, base::TermSize size);

  base::Status send(const ipc::session::SessionRequest& request);

  // Reads events until `done` holds for the screen after an update, or the
  // deadline passes. Holds at once when it already holds for what is shown.
  using Done = std::function<bool(const core::Screen&)>;
  base::Status wait_for(const Done& done, Clock::time_point deadline);

  // Reads events until an image's pixels have all arrived and a placement
  // list came after them, or the deadline passes.
  base::Status wait_for_image(Clock::time_point deadline);

  // Asks for the replay ring's description, staying live, and reads events
  // until it comes or the deadline passes.
  base::Result<core::ReplayInfo> replay_info(Clock::time_point deadline);

  // Empty until the first update arrived.
  const core::Screen* screen() const { return shown_ ? &shown_->screen : nullptr; }
  uint64_t updates() const { return updates_; }

 private:
  explicit ScreenClient(ipc::Connection connection) : connection_(std::move(connection)) {}
  // One event; the screen changed when it was an update.
  base::Result<bool> read_event(Clock::time_point deadline);

  ipc::Connection connection_;
  std::optional<core::ShownScreen> shown_;
  uint64_t updates_ = 0;
  std::map<uint64_t, uint64_t> image_bytes_;  // by image key, what arrived
  bool image_complete_ = false;               // since the last placement list
  bool placed_ = false;                       // a list came after a complete image
  std::optional<core::ReplayInfo> replay_info_;
};

// Whether any row of the screen shows `text` (a row's text as `row_text`
// gives it, so a text split over a soft wrap is not found).
bool screen_shows(const core::Screen& screen, std::string_view text);

}  // namespace marlinth::bench
