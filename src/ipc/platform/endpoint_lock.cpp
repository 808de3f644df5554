/*
 * Takes, tests and removes the flock-based lock file beside an endpoint's socket. lock_endpoint
 * creates and locks the file, and the EndpointLock it returns keeps the descriptor open until a
 * removal function consumes it or it is destroyed. Others probe the same file through
 * endpoint_holder and remove_endpoint_lock, which open it without creating it and try the lock
 * without waiting.
 */
#include "ipc/platform/endpoint_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/error.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::ipc {

namespace {

std::string lock_path(const Endpoint& endpoint) {
  constexpr std::string_view kSocketSuffix = ".sock";
  std::string_view path = endpoint.path();
  // For example, "/run/x/0123456789abcdef.sock" becomes "/run/x/0123456789abcdef.lock"; a path
  // without the suffix just gets ".lock" added.
  if (path.ends_with(kSocketSuffix)) path.remove_suffix(kSocketSuffix.size());
  return std::string(path) + ".lock";
}

enum class TryLock { Granted, Held, Failed };

// Leaves errno set when it fails.
TryLock try_lock(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return TryLock::Granted;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? TryLock::Held : TryLock::Failed;
  }
}

// A lock file that is there already; non-blocking, so that nothing planted
// at the path can hold up whoever looks.
base::UniqueFd open_existing(const std::string& path) {
  return base::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
}

void unlink_lock(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return;
  logging::logger("marlinth_ipc::platform::unix")
      ->warn("removing {} failed: {}", path, base::os_error(errno).text());
}

}  // namespace

std::expected<EndpointLock, IpcError> lock_endpoint(const Endpoint& endpoint) {
  std::string path = lock_path(endpoint);
  base::UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file)
    return std::unexpected(IpcError::io(IoContext::OpeningEndpointLock, IoError::os(errno)));
  // Held and Failed both end here; a held lock shows as EWOULDBLOCK in the error.
  if (try_lock(file.get()) != TryLock::Granted)
    return std::unexpected(IpcError::io(IoContext::LockingEndpoint, IoError::os(errno)));
  return EndpointLock(std::move(file), std::move(path));
}

EndpointHolder endpoint_holder(const Endpoint& endpoint) {
  base::UniqueFd file = open_existing(lock_path(endpoint));
  // Only ENOENT proves there is no lock file. Other failures, such as the ELOOP that O_NOFOLLOW
  // gives for a symbolic link, count as Alive so the endpoint is kept.
  if (!file) return errno == ENOENT ? EndpointHolder::Unknown : EndpointHolder::Alive;
  // Granted, the lock goes again with the descriptor.
  return try_lock(file.get()) == TryLock::Granted ? EndpointHolder::Gone : EndpointHolder::Alive;
}

void remove_endpoint_lock(const Endpoint& endpoint) {
  const std::string path = lock_path(endpoint);
  base::UniqueFd file = open_existing(path);
  // The lock is still held during the unlink, as the descriptor closes only at the end of the
  // function.
  if (file && try_lock(file.get()) == TryLock::Granted) unlink_lock(path);
}

// Taken by value, so the descriptor stays open, and the lock held, until after the unlink.
void unlock_endpoint(EndpointLock lock) {
  unlink_lock(lock.path());
}

void remove_locked_endpoint(const Endpoint& endpoint, EndpointLock lock) {
  remove_endpoint(endpoint);
  unlock_endpoint(std::move(lock));
}

}  // namespace marlinth::ipc
