#include "session/bind_endpoint.hpp"

#include <fmt/format.h>

#include "ipc/platform/runtime_dir.hpp"

namespace marlinth::session {

base::Result<BoundEndpoint> bind_endpoint(ipc::SessionId id) {
  auto instance = ipc::read_instance();
  if (!instance) return std::unexpected(instance.error().to_error());
  auto endpoint = ipc::session_endpoint(*instance, id);
  if (!endpoint) return std::unexpected(endpoint.error().to_error());
  auto listener = ipc::listen(*endpoint);
  if (!listener)
    return std::unexpected(base::Error(fmt::format("listening on {}", endpoint->path()))
                               .because(listener.error().to_error()));
  return BoundEndpoint{std::move(*endpoint), std::move(*listener)};
}

}  // namespace marlinth::session
