#pragma once
// Image pixels and placements for clients. Each client (protocol 13 and
// later) gets an image's pixels once, in chunks of at most 8 MiB, before the
// screen update that first shows it, and the placement list whenever the
// image store changed since it last got one. An image counts when a normal
// placement shows it, or a virtual one whose placeholder cells are in the
// client's view.
//
// The loop never waits for a client here: chunks are offered one by one
// without waiting, and a client whose queue is full keeps its place (how far
// each image has gone) and its screen update is held until a later turn has
// queued everything its view needs. A client whose sender is gone, or whose
// queue takes nothing for `kImageStall`, is refused and dropped by the caller.
//
// Chunks are slices of the store's shared pixels, never copies. Runs on the
// serve loop's thread only.

#include <chrono>

#include "core/screen.hpp"
#include "session/client_state.hpp"
#include "session/serve_state.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::session {

// A client whose queue takes no image event for this long is not reading.
inline constexpr std::chrono::seconds kImageStall{1};
// While a client's images wait for room, the loop comes back this soon.
inline constexpr std::chrono::milliseconds kImageRetry{5};

enum class ImagesQueued {
  All,      // everything the view needs is queued: its update may go
  Waiting,  // the queue is full: hold the update and try again next turn
  Refused,  // the sender is gone or the client took nothing for kImageStall
};

ImagesQueued send_images(const vt::VtTerminal& terminal, ClientState& client,
                         const core::Screen& screen, LoopClock::time_point now);

// Whether a client's images wait for room, so the loop must turn again soon.
bool images_waiting(const ClientTable& clients);

// The images the store dropped since the last turn: every client forgets it
// has them (a key that comes back is sent again), and clients at protocol 13
// and later are told with `SessionEvent::ImagesRemoved`.
void broadcast_removed_images(ServeState& serve);

}  // namespace marlinth::session
