#pragma once
// A session's endpoint in this instance's runtime folder, bound and
// listening: what the serve command and each served tmux pane start from.

#include "base/error.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::session {

struct BoundEndpoint {
  ipc::Endpoint endpoint;
  ipc::Listener listener;
};

[[nodiscard]] base::Result<BoundEndpoint> bind_endpoint(ipc::SessionId id);

}  // namespace marlinth::session
