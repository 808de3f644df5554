#include "unfinished_frames.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <linux/sockios.h>

#include <thread>

#include <fmt/format.h>

#include "ipc/codec/codec.hpp"
#include "ipc/frame.hpp"
#include "ipc/frame_budget.hpp"
#include "ipc/hello.hpp"
#include "silent_connection.hpp"

namespace marlinth::test_support {
namespace {

using Clock = std::chrono::steady_clock;

// A server reads a connection's bytes through a buffer of kReadBufferSize:
// up to one buffer less a byte past the point where a frame's buffer grows
// may be taken from the socket before it grows, so this many past it can
// only be read once it has.
constexpr size_t kPastGrowth = ipc::kReadBufferSize;

// The buffers a frame holds on its way: the old and the new together while
// it grows to `size`, which takes half as much again for sizes past the
// first step.
size_t most_held(size_t size) {
  return size > ipc::kFrameGrowStep ? size + size / 2 : size;
}

std::vector<uint32_t> frame_sizes() {
  std::vector<uint32_t> sizes;
  size_t left = ipc::kServerFrameBudget;
  for (size_t size = ipc::MAX_FRAME; size >= ipc::kFrameGrowStep && left > 0;) {
    if (most_held(size) <= left) {
      sizes.push_back(static_cast<uint32_t>(size));
      left -= size;
    } else {
      size /= 2;
    }
  }
  return sizes;
}

std::vector<uint8_t> length_bytes(uint32_t length) {
  return {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
}

// Waits until the server has read every byte sent on the connection: false
// when it closed the connection instead, or the patience ran out.
bool read_by_server(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, POLLRDHUP, 0};
    if (::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
      return false;
    int unread = 0;
    if (::ioctl(fd, SIOCOUTQ, &unread) != 0) return false;
    if (unread == 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::expected<std::vector<ipc::Connection>, std::string> fill_frame_budget(
    const std::string& path, std::chrono::milliseconds patience) {
  const auto deadline = Clock::now() + patience;
  const std::vector<uint8_t> chunk(1024 * 1024, 0x2a);
  std::vector<ipc::Connection> held;
  for (const uint32_t size : frame_sizes()) {
    auto connection = ipc::connect_path(path, ipc::ReadBuffering::Buffered);
    if (!connection) return std::unexpected(connection.error().text());
    if (auto agreed = ipc::hello(*connection, "marlinth-cli"); !agreed)
      return std::unexpected(
          fmt::format("the hello of frame {}: {}", held.size() + 1, agreed.error().text()));
    auto& writer = connection->writer;
    writer.set_deadline(deadline);
    if (!writer.write_all(length_bytes(size)))
      return std::unexpected(fmt::format("frame {} could not be started", held.size() + 1));
    const size_t growth = size > ipc::kFrameGrowStep ? size / 2 : 0;
    for (size_t sent = 0; sent < growth + kPastGrowth;) {
      const size_t part = std::min(chunk.size(), growth + kPastGrowth - sent);
      if (!writer.write_all(std::span(chunk).first(part)))
        return std::unexpected(
            fmt::format("frame {} of {} bytes was cut off at {}", held.size() + 1, size, sent));
      sent += part;
    }
    writer.set_deadline(std::nullopt);
    if (!read_by_server(connection->reader.fd(), deadline))
      return std::unexpected(
          fmt::format("the server did not keep frame {} of {} bytes", held.size() + 1, size));
    held.push_back(std::move(*connection));
  }
  return held;
}

base::UniqueFd start_a_request(const std::string& path) {
  base::UniqueFd fd = silent_connection(path);
  if (!fd) return fd;
  ipc::codec::BodyEncoder hello;
  ipc::encode_hello(hello, ipc::Hello{ipc::PROTOCOL_OLDEST, ipc::PROTOCOL_NEWEST, "marlinth-cli"});
  std::vector<uint8_t> bytes = length_bytes(static_cast<uint32_t>(hello.bytes().size()));
  bytes.insert(bytes.end(), hello.bytes().begin(), hello.bytes().end());
  const std::vector<uint8_t> announced = length_bytes(1024 * 1024);
  bytes.insert(bytes.end(), announced.begin(), announced.end());
  bytes.resize(bytes.size() + 128 * 1024, 0x2a);
  // What the socket does not take now is never sent: the server has it all
  // but for what it refused to read.
  (void)::send(fd.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  return fd;
}

bool hung_up(const base::UniqueFd& connection) {
  pollfd entry{connection.get(), POLLRDHUP, 0};
  return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace marlinth::test_support
