/*
 * Opens the sockets sessions listen on and holds a lock for each until it is released. Binding,
 * rebinding and releasing share one map from socket path to endpoint and lock, under one mutex. A
 * rebind works only for a path still in the map, and once everything has been released, no further
 * bind succeeds.
 */
#include "session/bind_endpoint.hpp"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "ipc/platform/endpoint_lock.hpp"
#include "ipc/platform/runtime_dir.hpp"

namespace marlinth::session {

namespace {

// Held while binding too, so that the end of the host never misses a
// socket that is being made.
struct HeldEndpoints {
  std::mutex mutex;
  std::map<std::string, std::pair<ipc::Endpoint, ipc::EndpointLock>> held;  // by socket path
  // Goes from false to true once and stays so.
  bool ended = false;
};

HeldEndpoints& held_endpoints() {
  static auto* endpoints = new HeldEndpoints;  // never destroyed: used while the process ends
  return *endpoints;
}

base::Error ending_error() {
  return base::Error("the session host is ending");
}

base::Error listening_error(const ipc::Endpoint& endpoint, base::Error cause) {
  return base::Error(fmt::format("listening on {}", endpoint.path())).because(std::move(cause));
}

}  // namespace

base::Result<BoundEndpoint> bind_endpoint(ipc::SessionId id) {
  auto instance = ipc::read_instance();
  if (!instance) return std::unexpected(instance.error().to_error());
  auto endpoint = ipc::session_endpoint(*instance, id);
  if (!endpoint) return std::unexpected(endpoint.error().to_error());
  HeldEndpoints& endpoints = held_endpoints();
  const std::scoped_lock guard(endpoints.mutex);
  if (endpoints.ended) return std::unexpected(listening_error(*endpoint, ending_error()));
  // The lock comes before the socket, and a failed listen gives it back, so the map holds only
  // endpoints that were bound.
  auto lock = ipc::lock_endpoint(*endpoint);
  if (!lock) return std::unexpected(listening_error(*endpoint, lock.error().to_error()));
  auto listener = ipc::listen(*endpoint);
  if (!listener) {
    ipc::unlock_endpoint(std::move(*lock));
    return std::unexpected(listening_error(*endpoint, listener.error().to_error()));
  }
  // The map gets its own copy of the endpoint, because the original moves to the caller below.
  endpoints.held.insert_or_assign(endpoint->path(), std::pair{*endpoint, std::move(*lock)});
  return BoundEndpoint{std::move(*endpoint), std::move(*listener)};
}

base::Result<ipc::Listener> bind_again(const ipc::Endpoint& endpoint) {
  HeldEndpoints& endpoints = held_endpoints();
  const std::scoped_lock guard(endpoints.mutex);
  // The lock from the first bind is still held while the path is in the map, so none is taken
  // here.
  if (endpoints.ended || !endpoints.held.contains(endpoint.path()))
    return std::unexpected(ending_error());
  auto listener = ipc::listen(endpoint);
  if (!listener) return std::unexpected(listener.error().to_error());
  return std::move(*listener);
}

void release_endpoint(const ipc::Endpoint& endpoint) {
  HeldEndpoints& endpoints = held_endpoints();
  const std::scoped_lock guard(endpoints.mutex);
  // An unknown path yields an empty node, so a second release does nothing.
  auto found = endpoints.held.extract(endpoint.path());
  if (found) ipc::remove_locked_endpoint(found.mapped().first, std::move(found.mapped().second));
}

void release_all_endpoints() {
  HeldEndpoints& endpoints = held_endpoints();
  const std::scoped_lock guard(endpoints.mutex);
  // Set under the mutex, so a bind that was waiting for it fails instead of making a socket after
  // the sweep.
  endpoints.ended = true;
  for (auto& [path, held] : endpoints.held)
    ipc::remove_locked_endpoint(held.first, std::move(held.second));
  // The locks have been moved out, so the entries must go too, or a later release_endpoint would
  // remove an endpoint twice.
  endpoints.held.clear();
}

}  // namespace marlinth::session
