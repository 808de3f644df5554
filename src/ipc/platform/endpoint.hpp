#pragma once
// Endpoints: the named sockets in the runtime directory. The coordinator's is
// "coordinator.sock", each session host's "{16 hex digits}.sock". An Endpoint
// is only made by `endpoint_path`, so it is always valid UTF-8 and shorter than
// the 104-byte socket address limit.
//
// Also the coordinator's single-instance lock, "coordinator.lock": an
// exclusive flock held as long as the returned descriptor stays open. The
// descriptor is close-on-exec, so the lock never leaks into session hosts or
// shells and never outlives the coordinator.

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_fd.hpp"
#include "ipc/ipc_error.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::ipc {

// Socket paths of this many bytes or more do not fit a socket address.
inline constexpr size_t kMaxSocketPath = 104;

class Endpoint {
 public:
  const std::string& path() const { return path_; }
  friend bool operator==(const Endpoint&, const Endpoint&) = default;

 private:
  friend std::expected<Endpoint, IpcError> endpoint_path(std::string_view name,
                                                         const Instance& instance);
  friend Endpoint endpoint_for_test(std::string path);
  explicit Endpoint(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// An endpoint at a path chosen by the caller, for tests that need a socket
// outside the runtime directory (the path is not checked).
Endpoint endpoint_for_test(std::string path);

[[nodiscard]] std::expected<Endpoint, IpcError> endpoint_path(std::string_view name,
                                                              const Instance& instance);
[[nodiscard]] std::expected<Endpoint, IpcError> coordinator_endpoint(const Instance& instance);
[[nodiscard]] std::expected<Endpoint, IpcError> session_endpoint(const Instance& instance,
                                                                 SessionId id);

// The session endpoints present, in directory order, with their names as found.
[[nodiscard]] std::expected<std::vector<std::pair<std::string, Endpoint>>, IpcError> list_endpoints(
    const Instance& instance);
[[nodiscard]] std::expected<std::vector<std::pair<SessionId, Endpoint>>, IpcError> list_sessions(
    const Instance& instance);

// Deletes the socket file; a failure other than "already gone" is logged.
void remove_endpoint(const Endpoint& endpoint);

// One socket file, told apart from a later one made at the same path.
struct SocketFile {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const SocketFile&, const SocketFile&) = default;
};

// The file at the endpoint's path now; none when there is nothing there.
std::optional<SocketFile> socket_file(const Endpoint& endpoint);

// Deletes the endpoint's socket file only while it is still `file`, the one a
// server made: a server leaving in order takes its endpoint with it, never a
// newer server's that replaced it.
void remove_own_endpoint(const Endpoint& endpoint, const SocketFile& file);

bool is_socket(const Endpoint& endpoint);

// The locked lock file; nothing when another process holds the lock.
[[nodiscard]] std::expected<std::optional<base::UniqueFd>, IpcError> coordinator_lock(
    const Instance& instance);

}  // namespace marlinth::ipc
