#include "daemon/bridge/local_peer.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace marlinth::daemon::bridge {
namespace {

// Keeps the connection's writing half, so the socket stays open until the
// channel is done with it; shuts down through the descriptor, which both
// halves share, never by closing it under a thread that still uses it.
class SocketWriter final : public LocalWriter {
 public:
  SocketWriter(ipc::ConnectionWriter writer, int fd) : writer_(std::move(writer)), fd_(fd) {}

  [[nodiscard]] std::expected<void, ipc::IoError> write_all(
      std::span<const uint8_t> bytes, std::chrono::milliseconds patience) override {
    const int wait_ms = static_cast<int>(std::min<int64_t>(patience.count(), INT_MAX));
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) {
        bytes = bytes.subspan(static_cast<size_t>(n));
        continue;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN) return std::unexpected(ipc::IoError::os(errno));
      // The wait restarts after every byte taken: only a peer that takes
      // nothing at all for the whole patience counts as stuck.
      pollfd entry{fd_, POLLOUT, 0};
      const int ready = ::poll(&entry, 1, wait_ms);
      if (ready == 0) return std::unexpected(ipc::IoError::timed_out());
      if (ready < 0 && errno != EINTR) return std::unexpected(ipc::IoError::os(errno));
    }
    return {};
  }

  void finish() override { ::shutdown(fd_, SHUT_WR); }
  void abort() override { ::shutdown(fd_, SHUT_RDWR); }

 private:
  ipc::ConnectionWriter writer_;
  int fd_;
};

class TextReader final : public ipc::ByteReader {
 public:
  explicit TextReader(std::string text) : text_(std::move(text)), rest_(as_bytes(text_)) {}
  [[nodiscard]] std::expected<size_t, ipc::IoError> read_some(std::span<uint8_t> into) override {
    return rest_.read_some(into);
  }

 private:
  static std::span<const uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
  }
  std::string text_;
  ipc::MemoryReader rest_;
};

class DiscardWriter final : public LocalWriter {
 public:
  [[nodiscard]] std::expected<void, ipc::IoError> write_all(std::span<const uint8_t>,
                                                            std::chrono::milliseconds) override {
    return {};
  }
  void finish() override {}
  void abort() override {}
};

}  // namespace

LocalPeer socket_peer(ipc::Connection connection) {
  const int fd = connection.reader.fd();
  return LocalPeer{std::make_unique<ipc::ConnectionReader>(std::move(connection.reader)),
                   std::make_unique<SocketWriter>(std::move(connection.writer), fd)};
}

LocalPeer text_peer(std::string text) {
  return LocalPeer{std::make_unique<TextReader>(std::move(text)),
                   std::make_unique<DiscardWriter>()};
}

}  // namespace marlinth::daemon::bridge
