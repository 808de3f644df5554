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
// whether the program ended, or to start a thread, does.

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

struct ServeLabels {
  std::string program;              // the Describe answer's label
  std::optional<std::string> from;  // the computer the session was started from
};

// The program's exit code (none when a signal ended it) once it has ended.
base::Result<std::optional<int32_t>> serve_session(SessionState session, ipc::Listener listener,
                                                   const ipc::Endpoint& endpoint,
                                                   ServeLabels labels);

}  // namespace marlinth::session
