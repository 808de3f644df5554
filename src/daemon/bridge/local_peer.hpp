#pragma once
// The far end of one bridge channel on this computer: a reading half whose
// bytes go to the application, and a writing half that takes the
// application's bytes. A socket to the coordinator or a session host is one;
// the info text is another (its writer discards).
//
// The writing half can be finished (the peer reads the end of its input and
// may still answer: a half-close) or aborted (both directions end: the reader
// then sees the end of its stream, and a write blocked in another thread
// fails). Both may be called from any thread, at any time, more than once.

#include <chrono>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "ipc/byte_stream.hpp"
#include "ipc/io_error.hpp"
#include "ipc/platform/connection.hpp"

namespace marlinth::daemon::bridge {

class LocalWriter {
 public:
  virtual ~LocalWriter() = default;
  // Writes all of `bytes`; fails with a TimedOut error when the peer takes
  // nothing for `patience`, as a peer that stopped reading does.
  [[nodiscard]] virtual std::expected<void, ipc::IoError> write_all(
      std::span<const uint8_t> bytes, std::chrono::milliseconds patience) = 0;
  virtual void finish() = 0;
  virtual void abort() = 0;
};

struct LocalPeer {
  std::unique_ptr<ipc::ByteReader> reader;
  std::unique_ptr<LocalWriter> writer;
};

// Both halves of a connected socket (from `connect_path`).
LocalPeer socket_peer(ipc::Connection connection);

// A reader that yields `text` once, then the end; a writer that discards.
LocalPeer text_peer(std::string text);

}  // namespace marlinth::daemon::bridge
