/*
 * Builds the socket paths of the runtime directory, lists the session sockets in it, deletes them,
 * and takes the coordinator's single-instance lock. Paths for the coordinator and for sessions go
 * through endpoint_path, which asks runtime_dir for the directory and checks the result before an
 * Endpoint exists. Listing takes the reverse way: directory entries are filtered by name, rebuilt
 * through endpoint_path, then parsed into session ids. No state is kept here; each call looks at
 * the file system afresh.
 */
#include "ipc/platform/endpoint.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/hex_digit.hpp"
#include "base/utf8.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::ipc {

namespace {

constexpr std::string_view kSocketSuffix = ".sock";
constexpr size_t kSessionNameLength = 16;

bool is_session_file_name(std::string_view name) {
  // The exact length, 16 + 5 = 21 bytes, keeps the loop below within the name and leaves out
  // "coordinator.sock", which has 16.
  if (name.size() != kSessionNameLength + kSocketSuffix.size() || !name.ends_with(kSocketSuffix))
    return false;
  for (size_t i = 0; i < kSessionNameLength; ++i) {
    if (!base::is_hex_digit(name[i])) return false;
  }
  return true;
}

}  // namespace

Endpoint endpoint_for_test(std::string path) {
  return Endpoint(std::move(path));
}

std::expected<Endpoint, IpcError> endpoint_path(std::string_view name, const Instance& instance) {
  auto dir = runtime_dir(instance);
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::string path = fmt::format("{}/{}{}", *dir, name, kSocketSuffix);
  // Checked before the length, so the path carried by the path_too_long error is known to be valid
  // UTF-8.
  if (!base::is_valid_utf8(path)) {
    return std::unexpected(
        IpcError::unsafe_directory(base::utf8_lossy(path), UnsafeReason::PathNotUtf8));
  }
  // A path of 103 bytes passes and one of 104 fails, which leaves a byte for the terminating null.
  if (path.size() >= kMaxSocketPath)
    return std::unexpected(IpcError::path_too_long(std::move(path)));
  return Endpoint(std::move(path));
}

std::expected<Endpoint, IpcError> coordinator_endpoint(const Instance& instance) {
  return endpoint_path("coordinator", instance);
}

std::expected<Endpoint, IpcError> session_endpoint(const Instance& instance, SessionId id) {
  return endpoint_path(format_session_id(id), instance);
}

std::expected<std::vector<std::pair<std::string, Endpoint>>, IpcError> list_endpoints(
    const Instance& instance) {
  auto dir = runtime_dir(instance);
  if (!dir) return std::unexpected(std::move(dir.error()));
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir->c_str()), ::closedir);
  if (!listing)
    return std::unexpected(IpcError::io(IoContext::ListingRuntimeDir, IoError::os(errno)));
  std::vector<std::pair<std::string, Endpoint>> found;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view file_name = entry->d_name;
    if (!base::is_valid_utf8(file_name) || !is_session_file_name(file_name)) continue;
    std::string name(file_name.substr(0, kSessionNameLength));
    auto endpoint = endpoint_path(name, instance);
    // One path that cannot be built ends the whole listing with its error, and the entries found
    // so far are dropped.
    if (!endpoint) return std::unexpected(std::move(endpoint.error()));
    found.emplace_back(std::move(name), std::move(*endpoint));
  }
  return found;
}

std::expected<std::vector<std::pair<SessionId, Endpoint>>, IpcError> list_sessions(
    const Instance& instance) {
  auto endpoints = list_endpoints(instance);
  if (!endpoints) return std::unexpected(std::move(endpoints.error()));
  std::vector<std::pair<SessionId, Endpoint>> sessions;
  for (auto& [name, endpoint] : *endpoints) {
    // A name that does not parse is skipped without an error, so this list can be shorter than
    // that of list_endpoints.
    if (auto id = parse_session_id(name)) sessions.emplace_back(*id, std::move(endpoint));
  }
  return sessions;
}

void remove_endpoint(const Endpoint& endpoint) {
  if (::unlink(endpoint.path().c_str()) == 0 || errno == ENOENT) return;
  logging::logger("marlinth_ipc::platform::unix")
      ->warn("removing {} failed: {}", endpoint.path(), base::os_error(errno).text());
}

std::optional<SocketFile> socket_file(const Endpoint& endpoint) {
  struct stat status {};
  // lstat does not follow a symbolic link, so a link at the path yields its own device and inode,
  // not its target's. Every failure gives none, not just a missing file.
  if (::lstat(endpoint.path().c_str(), &status) != 0) return std::nullopt;
  return SocketFile{status.st_dev, status.st_ino};
}

void remove_own_endpoint(const Endpoint& endpoint, const SocketFile& file) {
  // When socket_file finds nothing, the empty optional compares unequal to any file and nothing is
  // deleted.
  if (socket_file(endpoint) == file) remove_endpoint(endpoint);
}

bool is_socket(const Endpoint& endpoint) {
  struct stat status {};
  return ::lstat(endpoint.path().c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

std::expected<std::optional<base::UniqueFd>, IpcError> coordinator_lock(const Instance& instance) {
  auto dir = runtime_dir(instance);
  if (!dir) return std::unexpected(std::move(dir.error()));
  const std::string path = *dir + "/coordinator.lock";
  base::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!file) return std::unexpected(IpcError::io(IoContext::OpeningLock, IoError::os(errno)));
  // LOCK_NB makes a held lock fail at once with EWOULDBLOCK; only a call interrupted by a signal
  // is tried again.
  while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // A lock held elsewhere is a success with an empty optional, so callers must test both the
    // expected and the optional.
    if (errno == EWOULDBLOCK) return std::optional<base::UniqueFd>{};
    return std::unexpected(IpcError::io(IoContext::Locking, IoError::os(errno)));
  }
  return std::optional<base::UniqueFd>(std::move(file));
}

}  // namespace marlinth::ipc
