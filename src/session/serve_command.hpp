#pragma once
// `marlinth-session serve`: checks the options, binds the session's endpoint,
// starts the program, writes the one start line the coordinator waits for
// ("ready", or "error: " and the error), serves the session until the
// program has ended, and removes the endpoint.
//
// The endpoint is bound before the program starts, so a client that connects
// as soon as it reads "ready" waits in the listener's queue, never finds no
// socket. Nothing else is ever written to `start_line`.

#include <cstdio>
#include <span>
#include <string_view>

#include "base/error.hpp"

namespace marlinth::session {

// Success once the serve loop ended normally, whatever the program's exit
// status; argument errors are not written to `start_line`.
[[nodiscard]] base::Status run_serve(std::span<const std::string_view> args, std::FILE* start_line);

}  // namespace marlinth::session
