#pragma once
// A session host as a process, for ending one that does not end when asked.
//
// Found through a connection to its endpoint: the process listening there.
// It counts as a session host only while /proc shows a process of this user
// running marlinth-session as "serve ... --id ID" for the endpoint's session,
// so a signal never reaches some other program that listens on a socket in
// the runtime directory. The process is held by a process descriptor: once
// found, a signal can only reach that very process, never one that took its
// ID after it ended.

#include <sys/types.h>

#include <optional>

#include "base/unique_fd.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::ipc {

class SessionHostProcess {
 public:
  // The session host serving `id` on the other end of `connection`; none
  // when that process isn't one (or can no longer be told).
  static std::optional<SessionHostProcess> behind(const Connection& connection, SessionId id);

  pid_t pid() const { return pid_; }
  bool running() const;
  // Sends `signal_number`; false when the process has ended already.
  bool signal(int signal_number) const;

 private:
  SessionHostProcess(pid_t pid, base::UniqueFd process) : pid_(pid), process_(std::move(process)) {}

  pid_t pid_;
  base::UniqueFd process_;
};

}  // namespace marlinth::ipc
