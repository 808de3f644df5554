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

enum class FrameErrorKind { Closed, TooLarge, Codec, Io };

// The message template of each kind; "{}" placeholders are filled by `text()`.
std::string_view describe(FrameErrorKind kind);

struct FrameError {
  FrameErrorKind kind = FrameErrorKind::Closed;
  uint64_t length = 0;        // TooLarge
  codec::CodecError codec{};  // Codec
  IoError io{};               // Io

  static FrameError closed() { return {}; }
  static FrameError too_large(uint64_t length) {
    return {FrameErrorKind::TooLarge, length, {}, {}};
  }
  static FrameError from_codec(codec::CodecError error) {
    return {FrameErrorKind::Codec, 0, error, {}};
  }
  static FrameError from_io(IoError error) { return {FrameErrorKind::Io, 0, {}, std::move(error)}; }

  // The peer did not answer before the wait's deadline.
  bool timed_out() const { return kind == FrameErrorKind::Io && io.kind == IoErrorKind::TimedOut; }

  std::string text() const;
  // The text of what caused it (the codec or I/O failure), if anything did.
  std::optional<std::string> cause() const;
  base::Error to_error() const;
};

}  // namespace marlinth::ipc
