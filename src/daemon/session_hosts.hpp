#pragma once
// Starting session hosts: the coordinator is the only program that starts
// `marlinth-session serve`. A start draws a fresh SessionId, runs the host in
// a new process session with its standard output on a pipe, waits at most
// kHostStartTimeout for the first line ("ready", or "error: " and a text),
// records the session as `fresh` and has the coordinator's child waiter
// (child_exits.hpp) remove the record when the host ends. A failed start
// leaves nothing behind: the child is reaped (killed first when it never
// answered).

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "daemon/coordinator.hpp"
#include "ipc/protocol/requests.hpp"

namespace marlinth::daemon {

// Everything one start needs; the StartSession forms fill what they lack with
// the defaults (no integration, no TERM, no shell ID, Clink auto, no origin).
using HostArgs = ipc::SessionStart;

// How long a session host gets to write its first line.
inline constexpr std::chrono::seconds kHostStartTimeout{10};

// MARLINTH_SHELL_ENV: "NAME=VALUE" lines joined by line feeds, each value
// with backslashes doubled and then line feeds written as backslash-n.
std::string encode_shell_env(const std::vector<std::pair<std::string, std::string>>& pairs);

// The arguments after the program name of `marlinth-session serve`.
std::vector<std::string> host_arguments(ipc::SessionId id, const HostArgs& args);

// What a session is listed as: its program as given, else "default shell".
std::string session_label(const HostArgs& args);

// What the host's first line means: nothing for "ready" (white space around
// it aside), else the failure.
[[nodiscard]] base::Status judge_first_line(std::string_view line);

[[nodiscard]] base::Result<ipc::SessionInfo> start_session_host(const CoordinatorRef& coordinator,
                                                                const HostArgs& args);

}  // namespace marlinth::daemon
