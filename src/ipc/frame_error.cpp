/*
 * Turns a frame failure into text and sorts it by kind. describe() picks a template, text() fills
 * it from the fields that kind uses, and to_error() wraps the result.
 */
#include "ipc/frame_error.hpp"

#include <cerrno>

#include <fmt/format.h>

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
    case FrameErrorKind::OverBudget:
      return "a message of {} bytes would take the messages still arriving on all connections "
             "past their {}-byte limit";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each of them.
  return "unknown frame error";
}

std::string FrameError::text() const {
  // A runtime pattern skips fmt's compile-time check, so a template with more placeholders than
  // the arguments passed below would throw when formatted.
  const auto pattern = fmt::runtime(describe(kind));
  switch (kind) {
    case FrameErrorKind::Closed:
      return std::string(describe(kind));
    case FrameErrorKind::TooLarge:
    case FrameErrorKind::OverBudget:
      return fmt::format(pattern, length, limit);
    case FrameErrorKind::Codec:
      return fmt::format(pattern, codec.text());
    case FrameErrorKind::Io:
      return fmt::format(pattern, io.text);
  }
  return std::string(describe(kind));
}

bool FrameError::over_memory_bound() const {
  // read_frame_body reports a failed buffer allocation as an Os error with ENOMEM, so that code
  // counts here too.
  return kind == FrameErrorKind::TooLarge || kind == FrameErrorKind::OverBudget ||
         (kind == FrameErrorKind::Io && io.kind == IoErrorKind::Os && io.os_code == ENOMEM);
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
