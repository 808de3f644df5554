#pragma once
// Unix-domain stream connections between the programs.
//
// A Connection is one socket split into a buffered `reader` (8192 bytes) and
// an unbuffered `writer`; the two halves may be used by two threads at once.
// Both ends refuse a peer of another user (WrongUser) and close the socket
// before returning the error. For a client connection, releasing the writer
// shuts the socket down, so a read blocked in another thread ends at once.
//
// Every wait on the peer can carry a deadline (`set_deadline`); a wait that
// passes it fails with a TimedOut I/O error. `connect` and the hello always run
// under one, so a hung server cannot hang a client.
//
// A server's connection reads its frames within the process's frame budget,
// each at most kUnknownPeerFrame until the server lets its peer in with
// `allow_large_frames` (frame_budget.hpp).

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.hpp"
#include "ipc/byte_stream.hpp"
#include "ipc/frame_budget.hpp"
#include "ipc/ipc_error.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/peer.hpp"

namespace marlinth::ipc {

using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

inline constexpr size_t kReadBufferSize = 8192;
// How long a client waits for a server to take its connection.
inline constexpr std::chrono::seconds kConnectTimeout{5};

// One place among the connections a server keeps open at once (gate.hpp),
// held by a connection until its socket closes.
class ConnectionSlot {
 public:
  ConnectionSlot() = default;
  explicit ConnectionSlot(std::shared_ptr<std::atomic<size_t>> open) : open_(std::move(open)) {}
  ConnectionSlot(ConnectionSlot&&) noexcept = default;
  ConnectionSlot& operator=(ConnectionSlot&& other) noexcept {
    if (this != &other) {
      release();
      open_ = std::move(other.open_);
    }
    return *this;
  }
  ~ConnectionSlot() { release(); }

 private:
  void release() {
    if (open_) open_->fetch_sub(1);
    open_.reset();
  }
  std::shared_ptr<std::atomic<size_t>> open_;
};

namespace detail {
struct SocketCore {
  ConnectionSlot slot;  // first, so it is given back after the socket closed
  base::UniqueFd fd;
  std::atomic<bool> closed{false};  // set when a client releases its writer
};
}  // namespace detail

enum class ReadBuffering { Buffered, Unbuffered };
enum class ShutdownOnRelease { No, Yes };

class ConnectionReader final : public ByteReader {
 public:
  ConnectionReader(std::shared_ptr<detail::SocketCore> core, ReadBuffering buffering);
  [[nodiscard]] std::expected<size_t, IoError> read_some(std::span<uint8_t> into) override;
  const FrameQuota* frame_quota() const override { return quota_ ? &*quota_ : nullptr; }
  void set_deadline(Deadline deadline) { deadline_ = deadline; }
  int fd() const { return core_->fd.get(); }
  // Bounds the frames read from here from now on.
  void limit_frames(FrameQuota quota) { quota_ = quota; }
  // Lets a server's peer send frames up to MAX_FRAME, still within the
  // server's budget: once the server knows the peer and lets it in.
  void allow_large_frames();
  // Whether a whole frame (length and body) is already in the buffer, so
  // reading it waits for nothing.
  bool holds_whole_frame() const;

 private:
  [[nodiscard]] std::expected<size_t, IoError> read_socket(std::span<uint8_t> into);

  std::shared_ptr<detail::SocketCore> core_;
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0;
  size_t end_ = 0;
  Deadline deadline_;
  std::optional<FrameQuota> quota_;
};

class ConnectionWriter final : public ByteWriter {
 public:
  ConnectionWriter(std::shared_ptr<detail::SocketCore> core, ShutdownOnRelease shutdown);
  ConnectionWriter(ConnectionWriter&&) noexcept = default;
  ConnectionWriter& operator=(ConnectionWriter&& other) noexcept {
    if (this != &other) {
      release();
      core_ = std::move(other.core_);
      shutdown_ = other.shutdown_;
      deadline_ = other.deadline_;
    }
    return *this;
  }
  ~ConnectionWriter() override { release(); }

  [[nodiscard]] std::expected<void, IoError> write_all(std::span<const uint8_t> bytes) override;
  // Writes what the socket takes without waiting: how many bytes went, 0
  // when its buffer is full.
  [[nodiscard]] std::expected<size_t, IoError> write_now(std::span<const uint8_t> bytes);
  void set_deadline(Deadline deadline) { deadline_ = deadline; }
  // Gives up the write half (a client's also ends its reader).
  void release();

 private:
  std::shared_ptr<detail::SocketCore> core_;
  ShutdownOnRelease shutdown_;
  Deadline deadline_;
};

struct Connection {
  ConnectionReader reader;
  ConnectionWriter writer;

  void set_deadline(Deadline deadline) {
    reader.set_deadline(deadline);
    writer.set_deadline(deadline);
  }
};

struct Accepted {
  Peer peer;
  Connection connection;

  Connection into_stream() && { return std::move(connection); }
};

class Listener {
 public:
  Listener(base::UniqueFd fd, SocketFile file) : fd_(std::move(fd)), file_(file) {}
  int fd() const { return fd_.get(); }
  // The socket file `listen` made for it.
  const SocketFile& file() const { return file_; }

 private:
  base::UniqueFd fd_;
  SocketFile file_;
};

// Binds the endpoint's path. An existing socket file is replaced only when it
// is stale (a connection to it is refused); a live endpoint is never deleted.
[[nodiscard]] std::expected<Listener, IpcError> listen(const Endpoint& endpoint);

// Whether nothing listens on the endpoint: only a refused connection proves
// it (a missing file, or a listener too busy to take one, does not).
bool refuses_connections(const Endpoint& endpoint);

// Deletes the endpoint's socket file while it is still `file`, nothing
// listens there and no process holds the lock beside it (endpoint_lock.hpp),
// as a host that was killed or crashed leaves it, and the lock file with it;
// true when it did. A live endpoint, also one that does not listen yet, or a
// newer file at the path, stays.
bool remove_stale_endpoint(const Endpoint& endpoint, const SocketFile& file);

// The next connection of this user, with what kind of program made it.
[[nodiscard]] std::expected<Accepted, IpcError> accept(Listener& listener);

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
};
[[nodiscard]] std::expected<PeerCredentials, IpcError> peer_credentials(int fd);

// The server side of an accepted socket, holding `slot` while it is open,
// its frames within the process's budget and small until allowed more.
Connection server_connection(base::UniqueFd fd, ConnectionSlot slot);

// Connects within `timeout` and checks the server's user.
[[nodiscard]] std::expected<Connection, IpcError> connect(
    const Endpoint& endpoint, std::chrono::milliseconds timeout = kConnectTimeout);
[[nodiscard]] std::expected<Connection, IpcError> connect_path(
    const std::string& path, ReadBuffering buffering,
    std::chrono::milliseconds timeout = kConnectTimeout);

}  // namespace marlinth::ipc
