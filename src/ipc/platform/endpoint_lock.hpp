#pragma once
// The lock a session host keeps beside its endpoint: "{name}.lock" next to
// "{name}.sock" in the runtime directory, an exclusive flock. The host takes
// it before it binds and holds it for as long as it serves there, so whoever
// finds the socket refusing connections can tell a host that does not listen
// yet (on a loaded machine a host can stall for seconds between binding and
// listening) from one that is gone: the lock is free only once no live
// process holds it. The descriptor is close-on-exec, so the programs a host
// starts never keep it.
//
// A socket without a lock file beside it was made by a host that takes no
// lock; only refused connections speak for it, as they always did.
//
// Only for session endpoints, whose names are never used twice: a lock file
// that is deleted while another process is about to lock it would let two
// holders in. So the coordinator's own lock (endpoint.hpp), which lies at the
// same name beside its endpoint and is taken again by every coordinator, is
// kept for good.

#include <expected>
#include <string>

#include "base/unique_fd.hpp"
#include "ipc/ipc_error.hpp"
#include "ipc/platform/endpoint.hpp"

namespace marlinth::ipc {

// A held endpoint lock. The lock goes when the object does; its file stays
// unless `unlock_endpoint` takes it.
class EndpointLock {
 public:
  const std::string& path() const { return path_; }

 private:
  friend std::expected<EndpointLock, IpcError> lock_endpoint(const Endpoint& endpoint);
  EndpointLock(base::UniqueFd file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}
  base::UniqueFd file_;
  std::string path_;
};

// Creates the lock file when missing (mode 0600, never through a symbolic
// link) and locks it without waiting; a lock another process holds is an
// error, as two hosts must never serve one endpoint.
[[nodiscard]] std::expected<EndpointLock, IpcError> lock_endpoint(const Endpoint& endpoint);

// What the lock beside an endpoint tells of the host that made it.
enum class EndpointHolder {
  Alive,    // a process holds the lock (or it cannot be tested): keep the endpoint
  Gone,     // the lock file is there and nobody holds it
  Unknown,  // no lock file: a host that takes none made the endpoint
};
EndpointHolder endpoint_holder(const Endpoint& endpoint);

// Deletes the lock file beside the endpoint of a host found gone, unless a
// process holds the lock; missing, nothing happens.
void remove_endpoint_lock(const Endpoint& endpoint);

// Deletes the lock file, then lets the lock go.
void unlock_endpoint(EndpointLock lock);

// A host's way out of its endpoint: deletes the socket file, then the lock
// file, and only then lets the lock go, so no one finds the socket without a
// held lock beside it while the host lives. Whatever socket file is at the
// path is the host's own: no one else binds a name whose lock it holds.
void remove_locked_endpoint(const Endpoint& endpoint, EndpointLock lock);

}  // namespace marlinth::ipc
