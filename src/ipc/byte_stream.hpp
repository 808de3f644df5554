#pragma once
// The byte streams frames travel on: anything that can read some bytes, or
// write a whole buffer and flush. Connections, pipes and standard streams
// implement them (see platform/connection.hpp and FdReader/FdWriter below);
// tests and fuzz targets read from memory.
//
// `read_some` returns 0 only at the end of the stream, and repeats reads
// interrupted by a signal itself. `write_all` repeats interrupted and partial
// writes until everything is written. A reader may also say what the frames
// read from it may hold while they arrive (a server's connection does).

#include <cstdint>
#include <expected>
#include <span>

#include "ipc/io_error.hpp"

namespace marlinth::ipc {

struct FrameQuota;

class ByteReader {
 public:
  virtual ~ByteReader() = default;
  [[nodiscard]] virtual std::expected<size_t, IoError> read_some(std::span<uint8_t> into) = 0;
  // The bounds of frames read from this stream (frame_budget.hpp); none for
  // MAX_FRAME alone.
  virtual const FrameQuota* frame_quota() const { return nullptr; }
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  [[nodiscard]] virtual std::expected<void, IoError> write_all(std::span<const uint8_t> bytes) = 0;
  [[nodiscard]] virtual std::expected<void, IoError> flush() { return {}; }
};

// Reads until `into` is full. The end of the stream before the first byte
// gives 0; an end after some bytes gives UnexpectedEof.
[[nodiscard]] std::expected<size_t, IoError> read_exact_or_end(ByteReader& reader,
                                                               std::span<uint8_t> into);

// A reader over bytes in memory.
class MemoryReader final : public ByteReader {
 public:
  explicit MemoryReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] std::expected<size_t, IoError> read_some(std::span<uint8_t> into) override;

 private:
  std::span<const uint8_t> bytes_;
};

// Unbuffered reading and writing of a descriptor the caller owns (a pipe,
// standard input or output). Writes to sockets use MSG_NOSIGNAL.
class FdReader final : public ByteReader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  [[nodiscard]] std::expected<size_t, IoError> read_some(std::span<uint8_t> into) override;

 private:
  int fd_;
};

class FdWriter final : public ByteWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  [[nodiscard]] std::expected<void, IoError> write_all(std::span<const uint8_t> bytes) override;

 private:
  int fd_;
};

// Writes all of `bytes` to `fd`, with MSG_NOSIGNAL when it is a socket.
[[nodiscard]] std::expected<void, IoError> write_all_fd(int fd, std::span<const uint8_t> bytes);

}  // namespace marlinth::ipc
