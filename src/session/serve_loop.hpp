#pragma once
// The serve loop: one thread that owns the session and its clients once the
// program runs. Each turn it lets the session take in program output, acts
// on every waiting client message, keeps the Instant Replay recording, tells
// clients what changed and queues their screen updates. Everything else runs
// on other threads that reach the loop only through channels: the acceptor,
// a receiver and a sender per client, recording writers.
//
// It returns once the program has ended and every client has been told (the
// final turn sends last updates and `Exited`, waiting at most
// `kFinalDeadline` for slow clients). Clients never end it; a failure to ask
// whether the program ended, or to start a thread, does. A stop signal
// (SIGTERM, SIGINT, SIGHUP) ends the program as `SessionRequest::End` does.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "session/session_state.hpp"

namespace marlinth::session {

enum class ServeError {
  StartingThread,
};
std::string_view describe(ServeError error);

// How often the loop checks that its socket file still exists.
inline constexpr std::chrono::seconds kEndpointCheck{5};
// How long the end of the session waits for clients to take their last events.
inline constexpr std::chrono::seconds kFinalDeadline{2};
// How long a stop signal waits for the session to end in order (the program's
// hang-up grace and the goodbye, with room to spare) before the host leaves.
inline constexpr std::chrono::seconds kStopGrace{15};

struct ServeLabels {
  std::string program;              // the Describe answer's label
  std::optional<std::string> from;  // the computer the session was started from
};

// The program's exit code (none when a signal ended it) once it has ended.
[[nodiscard]] base::Result<std::optional<int32_t>> serve_session(SessionState session,
                                                                 ipc::Listener listener,
                                                                 const ipc::Endpoint& endpoint,
                                                                 ServeLabels labels);

}  // namespace marlinth::session
