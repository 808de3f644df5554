/*
 * Maps each error kind to a fixed text. daemon_error formats that text at run time when it is
 * given arguments, so the number and order of the "{}" here must suit the arguments at the call;
 * the compiler doesn't check this. The views point at string literals and stay valid for the life
 * of the process.
 */
#include "daemon/daemon_error.hpp"

namespace marlinth::daemon {

std::string_view describe(DaemonError error) {
  switch (error) {
    case DaemonError::AlreadyRunning:
      return "marlinthd: a coordinator is already running";
    case DaemonError::UnknownOption:
      // With the word "--foo" daemon_error makes this "unknown option --foo".
      return "unknown option {}";
    case DaemonError::BridgeFailed:
      return "the bridge's connection failed";
    case DaemonError::UnknownPlace:
      return "a channel to an unknown place";
    case DaemonError::TooManyChannels:
      return "too many channels are open";
    case DaemonError::SessionNotHere:
      // Takes two arguments, the session first and the reason second; with only one, fmt would
      // throw format_error.
      return "session {} isn't running here: {}";
    case DaemonError::StartingCoordinator:
      return "starting the coordinator: {}";
    case DaemonError::CoordinatorDidNotStart:
      return "the coordinator didn't start: {}";
    case DaemonError::ListeningOn:
      return "listening on {}";
    case DaemonError::OwnPath:
      return "finding marlinthd's own path";
    case DaemonError::SessionHostMissing:
      return "the session host {} is missing";
    case DaemonError::StartingThread:
      return "starting a thread";
    case DaemonError::StartingHost:
      return "starting {}";
    case DaemonError::HostNoOutput:
      return "the session host has no output";
    case DaemonError::HostTimedOut:
      return "the session host didn't start in time";
    case DaemonError::HostExitedEarly:
      return "the session host exited without starting";
    case DaemonError::AppNotOpen:
      return "Marlinth isn't open; open it, and try again";
    case DaemonError::AppTooOld:
      return "the open Marlinth is from an older version; quit and reopen it";
    case DaemonError::AppNoAnswer:
      return "Marlinth didn't answer";
    case DaemonError::AppNoAnswerTab:
      return "Marlinth didn't answer in time; the tab may still open";
    case DaemonError::AppNoAnswerPane:
      return "Marlinth didn't answer in time; the pane may still open";
    case DaemonError::AppNoAnswerFocus:
      return "Marlinth didn't answer in time; the pane may still come forward";
    case DaemonError::AppNoAnswerRun:
      return "Marlinth didn't answer in time; it may still ask to run the command";
    case DaemonError::SplitsTooDeep:
      return "splits nest deeper than {} levels";
  }
  // Each enumerator returns above, so only a value cast from outside the enumeration gets here.
  return "";
}

}  // namespace marlinth::daemon
