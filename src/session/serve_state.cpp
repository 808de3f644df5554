/*
 * Snapshots the screen at an offset, adding the secret-input bit while a program, if any, reads a
 * secret.
 */
#include "session/serve_state.hpp"

namespace marlinth::session {

core::Screen live_screen(const SessionState& session, uint32_t offset) {
  core::Screen screen = session.terminal.snapshot_at(offset);
  if (session.program && reads_secret(*session.program)) screen.modes |= kSecretInputMode;
  return screen;
}

}  // namespace marlinth::session
