#pragma once
// The endpoints this host serves on, in this instance's runtime folder: its
// session's, and each served tmux pane's. Each is locked before it is bound
// (endpoint_lock.hpp), so a host that stalls before it listens is never
// taken for one that is gone, and stays locked while the host serves there.
//
// The host keeps a record of them, so that none outlives it:
// `release_endpoint` takes one away when its session ends, and
// `release_all_endpoints`, run as the process ends (by exit, or after a stop
// signal), takes every one still there, tmux panes' included, whose serve
// loops may still be running then. From then on nothing is bound any more.
// Safe from any thread.

#include "base/error.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::session {

struct BoundEndpoint {
  ipc::Endpoint endpoint;
  ipc::Listener listener;
};

// Locks, binds and listens on session `id`'s endpoint.
[[nodiscard]] base::Result<BoundEndpoint> bind_endpoint(ipc::SessionId id);

// Listens again on an endpoint of this host whose socket file was deleted;
// an error once it is released.
[[nodiscard]] base::Result<ipc::Listener> bind_again(const ipc::Endpoint& endpoint);

// Deletes the endpoint's socket and lock files and lets its lock go; nothing
// for an endpoint released already.
void release_endpoint(const ipc::Endpoint& endpoint);

// Releases every endpoint still held; `bind_endpoint` and `bind_again` fail
// from here on.
void release_all_endpoints();

}  // namespace marlinth::session
