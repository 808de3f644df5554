#pragma once
// The live screen of one turn of the serve loop, taken when first asked for,
// and the updates built from it. The replay push and every client following
// the live screen share the one snapshot, and those that last got the same
// screen share one diff. Made anew each turn, after the terminal last
// changed.

#include <optional>

#include "core/screen_update.hpp"
#include "session/session_state.hpp"

namespace marlinth::session {

class LiveUpdates {
 public:
  explicit LiveUpdates(SessionState& session) : session_(session) {}
  core::SharedUpdates& updates();

 private:
  SessionState& session_;
  std::optional<core::SharedUpdates> updates_;
};

}  // namespace marlinth::session
