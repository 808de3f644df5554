/*
 * Implements the reading and writing loops under the frame code, over memory and over descriptors.
 * Short reads and writes are normal here: read_exact_or_end and write_all_fd go on from where the
 * last call stopped.
 */
#include "ipc/byte_stream.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace marlinth::ipc {

std::expected<size_t, IoError> read_exact_or_end(ByteReader& reader, std::span<uint8_t> into) {
  size_t filled = 0;
  while (filled < into.size()) {
    auto got = reader.read_some(into.subspan(filled));
    if (!got) return std::unexpected(got.error());
    if (*got == 0) {
      // Only an end before the first byte is clean; after 3 of 9 bytes, say, it is an error.
      if (filled == 0) return 0;
      return std::unexpected(IoError::unexpected_eof());
    }
    filled += *got;
  }
  return filled;
}

std::expected<size_t, IoError> MemoryReader::read_some(std::span<uint8_t> into) {
  const size_t n = std::min(into.size(), bytes_.size());
  if (n > 0) std::memcpy(into.data(), bytes_.data(), n);
  // Once all is consumed the span is empty, so later reads give 0, the end of the stream.
  bytes_ = bytes_.subspan(n);
  return n;
}

std::expected<size_t, IoError> FdReader::read_some(std::span<uint8_t> into) {
  for (;;) {
    const ssize_t n = ::read(fd_, into.data(), into.size());
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return std::unexpected(IoError::os(errno));
  }
}

std::expected<void, IoError> FdWriter::write_all(std::span<const uint8_t> bytes) {
  return write_all_fd(fd_, bytes);
}

std::expected<void, IoError> write_all_fd(int fd, std::span<const uint8_t> bytes) {
  bool socket = true;
  while (!bytes.empty()) {
    // MSG_NOSIGNAL makes a closed peer show up as an EPIPE error instead of a SIGPIPE that could
    // end the process.
    ssize_t n = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                       : ::write(fd, bytes.data(), bytes.size());
    // Not a socket: nothing was sent, so the same bytes are tried again with write, which is then
    // kept for the rest of this call.
    if (n < 0 && socket && errno == ENOTSOCK) {
      socket = false;
      continue;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(IoError::os(errno));
    }
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace marlinth::ipc
