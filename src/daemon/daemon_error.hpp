#pragma once
// The coordinator's own failures: start-up steps, session-host starts and the
// fixed answers of forwarded commands. Texts with "{}" are templates that
// `daemon_error` fills; the rest are used as they stand. A failed run prints
// the error's `report()` on standard error.

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/error.hpp"

namespace marlinth::daemon {

enum class DaemonError {
  AlreadyRunning,
  UnknownOption,
  BridgeFailed,
  UnknownPlace,
  TooManyChannels,
  SessionNotHere,
  StartingCoordinator,
  CoordinatorDidNotStart,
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
  AppNoAnswerTab,
  AppNoAnswerPane,
  AppNoAnswerFocus,
  AppNoAnswerRun,
  SplitsTooDeep,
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

}  // namespace marlinth::daemon
