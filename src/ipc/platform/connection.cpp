/*
 * Opens, accepts and runs Unix-domain stream connections. `listen` binds a socket file, replacing
 * one only after a probe shows it refuses connections; `accept` and `connect_path` check the
 * peer's user before they build a Connection. The reader and writer share one SocketCore, so the
 * socket stays open until both have let go of it. Reads and writes under a deadline wait in
 * `poll`, and without one they block in the system call itself. A client's writer also sets the
 * shared `closed` flag on release, which its reader takes as the end of the stream.
 */
#include "ipc/platform/connection.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ipc/frame.hpp"
#include "ipc/platform/endpoint_lock.hpp"

namespace marlinth::ipc {

namespace {

// Attempts at replacing a stale socket file before giving up: another program
// may be binding the same name at the same moment.
constexpr int kListenRetries = 8;

// An interior NUL would cut the path short, and the socket would land under a different name, so
// it is refused.
[[nodiscard]] std::expected<sockaddr_un, IpcError> socket_address(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    return std::unexpected(
        IpcError::io(IoContext::InvalidEndpointName,
                     IoError::invalid_input("filesystem paths cannot contain interior nuls")));
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The size must stay below the array's, not equal it, because the zeroed address supplies the
  // terminating NUL. With Linux's 108-byte array the longest path is 107 bytes.
  if (path.size() >= sizeof address.sun_path) {
    return std::unexpected(
        IpcError::io(IoContext::InvalidEndpointName,
                     IoError::invalid_input("path must be shorter than SUN_LEN")));
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

// Milliseconds left before `deadline`, for poll: -1 without one.
int poll_timeout(const Deadline& deadline) {
  if (!deadline) return -1;
  // Rounds up, so 0.3 ms left becomes 1 ms rather than a poll that gives up early. A deadline
  // already passed gives 0: poll looks once without waiting, and data that is already there still
  // counts as ready.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT32_MAX));
}

// Waits until `fd` is ready for `events` or the deadline passes.
[[nodiscard]] std::expected<void, IoError> wait_ready(int fd, short events,
                                                      const Deadline& deadline) {
  // Without a deadline there is nothing to wait for here; the blocking call that follows does the
  // waiting.
  if (!deadline) return {};
  for (;;) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, poll_timeout(deadline));
    if (ready > 0) return {};
    if (ready == 0) return std::unexpected(IoError::timed_out());
    // After a signal the loop works out the remaining time again, so interruptions don't extend
    // the deadline.
    if (errno != EINTR) return std::unexpected(IoError::os(errno));
  }
}

// Only a refused connection proves that nothing listens on a socket file.
bool is_stale(const sockaddr_un& address) {
  // The probe doesn't block, so a listener with a full backlog fails it with EAGAIN and counts as
  // live. Failing to create the probe also counts as live, which keeps the file.
  base::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!probe) return false;
  const int result =
      ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return result != 0 && errno == ECONNREFUSED;
}

// Both halves get the same core. The slot moves into it too, so it is given back only when the
// last half is gone.
Connection make_connection(base::UniqueFd fd, ReadBuffering buffering, ShutdownOnRelease shutdown,
                           ConnectionSlot slot = {}) {
  auto core = std::make_shared<detail::SocketCore>();
  core->slot = std::move(slot);
  core->fd = std::move(fd);
  return Connection{ConnectionReader(core, buffering), ConnectionWriter(core, shutdown)};
}

}  // namespace

std::expected<PeerCredentials, IpcError> peer_credentials(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return std::unexpected(IpcError::io(IoContext::CheckingPeer, IoError::os(errno)));
  }
  // A process ID of 0 names no process that could be classified, so the peer is refused. Negative
  // values pass, and `accept` deals with them.
  if (credentials.pid == 0) {
    return std::unexpected(IpcError::io(IoContext::CheckingPeer,
                                        IoError::invalid_data("the system gave no process ID")));
  }
  return PeerCredentials{credentials.pid, credentials.uid};
}

Connection server_connection(base::UniqueFd fd, ConnectionSlot slot) {
  Connection connection = make_connection(std::move(fd), ReadBuffering::Buffered,
                                          ShutdownOnRelease::No, std::move(slot));
  // The quota points at the budget shared by the whole process, so this connection's frames count
  // together with those of other server connections.
  connection.reader.limit_frames(FrameQuota{&server_frame_budget(), kUnknownPeerFrame});
  return connection;
}

ConnectionReader::ConnectionReader(std::shared_ptr<detail::SocketCore> core,
                                   ReadBuffering buffering)
    : core_(std::move(core)) {
  // Unbuffered leaves `buffer_` empty, which `read_some` takes as the sign to read straight into
  // the caller's memory.
  if (buffering == ReadBuffering::Buffered) buffer_.resize(kReadBufferSize);
}

void ConnectionReader::allow_large_frames() {
  // Raises only the limit for a single frame and keeps the budget. A reader without a quota, such
  // as one from `accept` or `connect`, is left unchanged.
  if (quota_) quota_->largest = MAX_FRAME;
}

// The first four bytes give the body length, lowest byte first. With 05 00 00 00 at the front, 9
// buffered bytes make a whole frame (9 - 4 = 5) and 8 don't. Subtracting from `held` avoids `body
// + 4`, which could wrap around in 32 bits.
bool ConnectionReader::holds_whole_frame() const {
  const size_t held = end_ - begin_;
  if (held < 4) return false;
  const uint8_t* length = buffer_.data() + begin_;
  const uint32_t body = uint32_t{length[0]} | uint32_t{length[1]} << 8 | uint32_t{length[2]} << 16 |
                        uint32_t{length[3]} << 24;
  return held - 4 >= body;
}

std::expected<size_t, IoError> ConnectionReader::read_socket(std::span<uint8_t> into) {
  for (;;) {
    if (core_->closed.load()) return 0;
    if (auto ready = wait_ready(core_->fd.get(), POLLIN, deadline_); !ready)
      return std::unexpected(ready.error());
    const ssize_t n = ::recv(core_->fd.get(), into.data(), into.size(), 0);
    if (n >= 0) return static_cast<size_t>(n);
    // The client's own shutdown may be what made `recv` fail. The flag is checked again so that
    // this reads as the end of the stream, not as an I/O error.
    if (core_->closed.load()) return 0;
    if (errno != EINTR) return std::unexpected(IoError::os(errno));
  }
}

std::expected<size_t, IoError> ConnectionReader::read_some(std::span<uint8_t> into) {
  if (begin_ == end_) {
    // Skips the buffer when it couldn't save a system call. This is done only while the buffer is
    // empty, since bytes held there must be handed out first to keep the stream in order.
    if (buffer_.empty() || into.size() >= buffer_.size()) return read_socket(into);
    auto got = read_socket(buffer_);
    if (!got) return std::unexpected(got.error());
    begin_ = 0;
    end_ = *got;
  }
  // May return less than was asked for. If a 4-byte read fetches 100 bytes, it returns 4 and
  // leaves 96; a following read of 200 returns those 96 without touching the socket. At the end of
  // the stream both indexes are 0 and so is the result.
  const size_t n = std::min(into.size(), end_ - begin_);
  std::memcpy(into.data(), buffer_.data() + begin_, n);
  begin_ += n;
  return n;
}

ConnectionWriter::ConnectionWriter(std::shared_ptr<detail::SocketCore> core,
                                   ShutdownOnRelease shutdown)
    : core_(std::move(core)), shutdown_(shutdown) {}

// Loops because `send` may take only part of the bytes. An error can therefore come after some
// have gone out, leaving the peer with part of a frame. The writer must still hold its core, so no
// write may follow `release()`.
std::expected<void, IoError> ConnectionWriter::write_all(std::span<const uint8_t> bytes) {
  const int fd = core_->fd.get();
  // Under a deadline the send never blocks and the wait happens in poll, but
  // only once the socket buffer is full: a small frame almost always fits, so
  // it leaves in one system call.
  const int flags = MSG_NOSIGNAL | (deadline_ ? MSG_DONTWAIT : 0);
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), flags);
    if (n >= 0) {
      bytes = bytes.subspan(static_cast<size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return std::unexpected(IoError::os(errno));
    if (auto ready = wait_ready(fd, POLLOUT, deadline_); !ready)
      return std::unexpected(ready.error());
  }
  return {};
}

std::expected<size_t, IoError> ConnectionWriter::write_now(std::span<const uint8_t> bytes) {
  const int fd = core_->fd.get();
  size_t written = 0;
  while (written < bytes.size()) {
    // MSG_DONTWAIT applies to this call alone, so the socket stays blocking for `write_all` and
    // the reader. MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that would
    // end the process.
    const ssize_t n =
        ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) break;
    return std::unexpected(IoError::os(errno));
  }
  return written;
}

// The flag is set before the shutdown, so a reader woken by it already finds `closed` true. A
// repeated call, or one on a moved-from writer, finds no core and does nothing. The descriptor
// itself stays open while the reader holds the core, so its number can't be reused under a running
// read.
void ConnectionWriter::release() {
  if (!core_) return;
  if (shutdown_ == ShutdownOnRelease::Yes) {
    core_->closed.store(true);
    ::shutdown(core_->fd.get(), SHUT_RDWR);
  }
  core_.reset();
}

std::expected<Listener, IpcError> listen(const Endpoint& endpoint) {
  const std::string& path = endpoint.path();
  if (const size_t slash = path.rfind('/'); slash != std::string::npos && slash > 0) {
    if (auto dir = ensure_runtime_dir(path.substr(0, slash)); !dir)
      return std::unexpected(std::move(dir.error()));
  }
  auto address = socket_address(path);
  if (!address) return std::unexpected(std::move(address.error()));
  // Reads `errno` when called, so it must run directly after the failing call, before anything
  // else can overwrite the value.
  const auto failed = [] {
    return std::unexpected(IpcError::io(IoContext::Listening, IoError::os(errno)));
  };

  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return failed();
  for (int attempt = 0;; ++attempt) {
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) break;
    // Allows 9 bind attempts with up to 8 removals in between. Any error other than an occupied
    // name ends the loop at once.
    if (errno != EADDRINUSE || attempt == kListenRetries) return failed();
    if (!is_stale(*address)) {
      // The probe in `is_stale` has overwritten `errno`, so the bind's own error is put back for
      // the report.
      errno = EADDRINUSE;
      return failed();
    }
    // ENOENT means someone else removed the file first, which serves as well; the loop simply
    // binds again.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failed();
  }
  // -1 asks for the largest backlog the system allows (net.core.somaxconn),
  // so a burst of connections waits in the kernel instead of being refused.
  if (::listen(fd.get(), -1) != 0) return failed();
  auto file = socket_file(endpoint);
  if (!file) return failed();
  return Listener(std::move(fd), *file);
}

bool refuses_connections(const Endpoint& endpoint) {
  auto address = socket_address(endpoint.path());
  return address && is_stale(*address);
}

bool remove_stale_endpoint(const Endpoint& endpoint, const SocketFile& file) {
  // The checks stop at the first that fails. A missing or replaced file differs from `file`, and a
  // living lock holder protects a socket that is bound but not listening yet, which would also
  // refuse the probe.
  if (socket_file(endpoint) != file || endpoint_holder(endpoint) == EndpointHolder::Alive ||
      !refuses_connections(endpoint))
    return false;
  remove_own_endpoint(endpoint, file);
  remove_endpoint_lock(endpoint);
  return true;
}

std::expected<Accepted, IpcError> accept(Listener& listener) {
  base::UniqueFd fd;
  for (;;) {
    fd.reset(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (fd) break;
    if (errno != EINTR)
      return std::unexpected(IpcError::io(IoContext::Accepting, IoError::os(errno)));
  }
  auto credentials = peer_credentials(fd.get());
  if (!credentials) return std::unexpected(std::move(credentials.error()));
  // Comes before the peer is classified, so a process of another user is turned away without being
  // looked into. Returning here closes the socket through `fd`.
  if (credentials->uid != ::geteuid()) return std::unexpected(IpcError::wrong_user());
  Peer peer = credentials->pid < 0 ? Peer(PeerOutside{"an unknown program"})
                                   : classify_peer(credentials->pid);
  return Accepted{std::move(peer),
                  make_connection(std::move(fd), ReadBuffering::Buffered, ShutdownOnRelease::No)};
}

std::expected<Connection, IpcError> connect_path(const std::string& path, ReadBuffering buffering,
                                                 std::chrono::milliseconds timeout) {
  auto address = socket_address(path);
  if (!address) return std::unexpected(std::move(address.error()));
  const auto failed = [](IoError error) {
    return std::unexpected(IpcError::io(IoContext::Connecting, std::move(error)));
  };
  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return failed(IoError::os(errno));

  // A Unix-socket connect waits for room in the server's backlog at most the
  // send timeout; it is cleared afterwards because writes wait with poll.
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(timeout);
  // Splits the timeout into whole seconds and the rest: 2500 ms becomes 2 s and 500000 µs.
  timeval limit{
      static_cast<time_t>(whole.count()),
      static_cast<suseconds_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(timeout - whole).count())};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  while (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno == EINTR) continue;
    // On a blocking Unix socket, EAGAIN means the send timeout ran out while waiting for the
    // backlog. Reporting it as TimedOut lets `IpcError::timed_out()` tell a busy server from an
    // absent one.
    return failed(errno == EAGAIN ? IoError::timed_out() : IoError::os(errno));
  }
  // A zero limit means no limit. If the old one stayed, a write without a deadline would get
  // EAGAIN instead of blocking, and `wait_ready` would return at once.
  const timeval none{};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);

  auto credentials = peer_credentials(fd.get());
  if (!credentials) return std::unexpected(std::move(credentials.error()));
  if (credentials->uid != ::geteuid()) return std::unexpected(IpcError::wrong_user());
  // Only connections made here shut down on release, so dropping the writer ends a read blocked in
  // another thread.
  return make_connection(std::move(fd), buffering, ShutdownOnRelease::Yes);
}

std::expected<Connection, IpcError> connect(const Endpoint& endpoint,
                                            std::chrono::milliseconds timeout) {
  return connect_path(endpoint.path(), ReadBuffering::Buffered, timeout);
}

}  // namespace marlinth::ipc
