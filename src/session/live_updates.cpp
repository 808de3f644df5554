/*
 * Builds the updates on the first call; later calls return the same object.
 */
#include "session/live_updates.hpp"

namespace marlinth::session {

core::SharedUpdates& LiveUpdates::updates() {
  if (!updates_) updates_.emplace(session_live_screen(session_));
  return *updates_;
}

}  // namespace marlinth::session
