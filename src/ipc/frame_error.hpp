#pragma once
// The failure of reading or writing one frame. After any of them on reading,
// the position in the stream is unknown and the connection is given up;
// `Closed` is the ordinary end of a connection closed between frames.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "ipc/codec/codec_error.hpp"
#include "ipc/io_error.hpp"

namespace marlinth::ipc {

// OverBudget: the frame would take what all of a server's connections hold
// in unfinished frames past its bound (frame_budget.hpp).
enum class FrameErrorKind { Closed, TooLarge, Codec, Io, OverBudget };

// The message template of each kind; "{}" placeholders are filled by `text()`.
std::string_view describe(FrameErrorKind kind);

struct FrameError {
  FrameErrorKind kind = FrameErrorKind::Closed;
  uint64_t length = 0;        // TooLarge, OverBudget: the body's
  codec::CodecError codec{};  // Codec
  IoError io{};               // Io
  uint64_t limit = 0;         // TooLarge: one body's; OverBudget: all connections'
  uint64_t received = 0;      // OverBudget: the body's bytes read before it was refused

  static FrameError closed() { return {}; }
  static FrameError too_large(uint64_t length, uint64_t limit) {
    return {FrameErrorKind::TooLarge, length, {}, {}, limit, 0};
  }
  static FrameError over_budget(uint64_t length, uint64_t limit, uint64_t received) {
    return {FrameErrorKind::OverBudget, length, {}, {}, limit, received};
  }
  static FrameError from_codec(codec::CodecError error) {
    return {FrameErrorKind::Codec, 0, error, {}, 0, 0};
  }
  static FrameError from_io(IoError error) {
    return {FrameErrorKind::Io, 0, {}, std::move(error), 0, 0};
  }

  // The peer did not answer before the wait's deadline.
  bool timed_out() const { return kind == FrameErrorKind::Io && io.kind == IoErrorKind::TimedOut; }
  // The frame was refused to keep the reader's memory bounded: over its
  // connection's limit or its server's budget, or no memory was left for it.
  bool over_memory_bound() const;

  std::string text() const;
  // The text of what caused it (the codec or I/O failure), if anything did.
  std::optional<std::string> cause() const;
  base::Error to_error() const;
};

}  // namespace marlinth::ipc
