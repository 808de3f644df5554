#pragma once
// The coordinator's own failures: start-up steps, session-host starts and the
// fixed answers of forwarded commands. Texts with "{}" are templates that
// `daemon_error` fills; the rest are used as they stand.
//
// `failure_report` renders an error the way marlinthd prints a failed run on
// standard error: "Error: " and the message, then "Caused by:" and the causes.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.hpp"

namespace marlinth::daemon {

enum class DaemonError {
  AlreadyRunning,
  UnknownOption,
  BridgeMissing,
  ListeningOn,
  OwnPath,
  SessionHostMissing,
  StartingThread,
  StartingHost,
  HostNoOutput,
  HostTimedOut,
  HostExitedEarly,
  AppNotOpen,
  AppTooOld,
  AppNoAnswer,
  GitMissing,
};

std::string_view describe(DaemonError error);

// The error of `kind` with its template filled by `args`.
template <typename... Args>
base::Error daemon_error(DaemonError kind, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return base::Error(kind);
  } else {
    return base::Error(fmt::format(fmt::runtime(describe(kind)), args...));
  }
}

// "Error: message\n", then for causes an empty line, "Caused by:" and one line
// per cause: "    cause" when there is one, "{:>5}: cause" numbered from 0 when
// there are more; a cause's further lines are indented under its first.
std::string failure_report(const base::Error& error);

}  // namespace marlinth::daemon
