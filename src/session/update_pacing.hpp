#pragma once
// Pacing of screen updates while output floods: a client is sent at most one
// update per `kUpdateInterval` while a flood goes on, since the screens in
// between would be gone before any display could draw them. Output that is
// not a flood (an echoed key, a prompt, a line now and then) is never held,
// and a held client gets the newest screen once its interval has passed,
// whether or not more output came.

#include <chrono>
#include <cstddef>
#include <optional>

#include "session/serve_state.hpp"

namespace marlinth::session {

// Twice a fast display's refresh rate, so pacing never hides a frame that a
// display would have shown.
inline constexpr std::chrono::milliseconds kUpdateInterval{8};
// Block changes go out at most this often while output floods: a flood of
// short commands ends blocks by the hundred in every screen update, and at
// the screen's pace nearly each one was encoded and written to every client
// before it scrolled out a few updates later.
inline constexpr std::chrono::milliseconds kBlocksInterval{50};
// Output fed in one step counts as a flood from this size on: more than one
// pty read gives, so the reader joined reads that came back to back.
inline constexpr size_t kFloodBytes = 4097;

// Notes the output the session took in this turn.
void note_output(ServeState& serve, size_t bytes, LoopClock::time_point now);

// Whether the client's update waits for its interval to pass.
bool update_paced(const ServeState& serve, const ClientState& client, LoopClock::time_point now);

// When the earliest held update may go out; none when none is held.
std::optional<LoopClock::time_point> paced_update_due(const ServeState& serve,
                                                      LoopClock::time_point now);

// Block changes are paced the same way, at `kBlocksInterval` and for all
// clients at once.
bool blocks_paced(const ServeState& serve, LoopClock::time_point now);
// When held block changes may go out; none when none are held.
std::optional<LoopClock::time_point> paced_blocks_due(const ServeState& serve,
                                                      LoopClock::time_point now);

}  // namespace marlinth::session
