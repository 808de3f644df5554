#include "ipc/frame_error.hpp"

#include <fmt/format.h>

#include "ipc/frame.hpp"

namespace marlinth::ipc {

std::string_view describe(FrameErrorKind kind) {
  switch (kind) {
    case FrameErrorKind::Closed:
      return "the connection was closed";
    case FrameErrorKind::TooLarge:
      return "a message of {} bytes is over the {}-byte limit";
    case FrameErrorKind::Codec:
      return "protocol message encoding failed: {}";
    case FrameErrorKind::Io:
      return "the connection failed: {}";
  }
  return "unknown frame error";
}

std::string FrameError::text() const {
  const auto pattern = fmt::runtime(describe(kind));
  switch (kind) {
    case FrameErrorKind::Closed:
      return std::string(describe(kind));
    case FrameErrorKind::TooLarge:
      return fmt::format(pattern, length, MAX_FRAME);
    case FrameErrorKind::Codec:
      return fmt::format(pattern, codec.text());
    case FrameErrorKind::Io:
      return fmt::format(pattern, io.text);
  }
  return std::string(describe(kind));
}

std::optional<std::string> FrameError::cause() const {
  if (kind == FrameErrorKind::Codec) return std::string(codec.text());
  if (kind == FrameErrorKind::Io) return io.text;
  return std::nullopt;
}

base::Error FrameError::to_error() const {
  return base::Error(text());
}

}  // namespace marlinth::ipc
