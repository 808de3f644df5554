#pragma once
// The session host's log targets, one per part of it, so a MARLINTH_LOG
// filter can single out the clients, the serving loop, the session's state,
// the program's start, the shell integration, the latency log or the problem collection.

#include <string_view>

namespace marlinth::session {

inline constexpr std::string_view kClientsLog = "marlinth_session::clients";
inline constexpr std::string_view kServerLog = "marlinth_session::server";
inline constexpr std::string_view kSessionLog = "marlinth_session::session";
inline constexpr std::string_view kStartLog = "marlinth_session::start";
inline constexpr std::string_view kIntegrationLog = "marlinth_session::integration";
inline constexpr std::string_view kLatencyLog = "marlinth_session::latency";
inline constexpr std::string_view kProblemsLog = "marlinth_session::problems";

}  // namespace marlinth::session
