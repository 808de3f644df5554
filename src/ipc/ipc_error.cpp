/*
 * Builds transport errors and turns them into wording. The factories set `kind` and the fields
 * that go with it, and every later method branches on `kind` first, so fields of another kind keep
 * their defaults and go unread. `text()` takes the template for the kind from `describe` and fills
 * its placeholders, while `diagnostic()` writes a log form and `to_error()` hands the error on as
 * a base::Error. Nothing here touches the system or keeps state outside the error.
 */
#include "ipc/ipc_error.hpp"

#include <fmt/format.h>

#include "ipc/hello.hpp"

namespace marlinth::ipc {

// These are format strings, not finished messages: `text()` passes them to fmt at run time, so the
// compiler doesn't check the placeholders against the arguments. A template that gains a
// placeholder needs another argument in `text()`, or fmt throws when the message is built.
std::string_view describe(IpcErrorKind kind) {
  switch (kind) {
    case IpcErrorKind::BadInstance:
      return "{} must be at most 16 letters, digits, '-' or '_'";
    case IpcErrorKind::UnsafeDirectory:
      return "the runtime directory {} can't be used: {}";
    case IpcErrorKind::PathTooLong:
      return "the socket path {} is too long";
    case IpcErrorKind::WrongUser:
      return "the other process belongs to another user";
    case IpcErrorKind::Incompatible:
      return "{} speaks protocol versions {} to {}, but this build speaks {} to {}; update the "
             "older one";
    case IpcErrorKind::Frame:
      return "{}";
    case IpcErrorKind::Io:
      return "{}: {}";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler can
  // warn when a new kind lacks a case.
  return "unknown transport error";
}

// Unlike the templates by kind, these are finished clauses. They follow the colon in the
// UnsafeDirectory text, so they start in lower case and have no full stop.
std::string_view describe(UnsafeReason reason) {
  switch (reason) {
    case UnsafeReason::NotADirectory:
      return "it isn't a directory";
    case UnsafeReason::OtherOwner:
      return "it belongs to another user";
    case UnsafeReason::OpenToOthers:
      return "other users can access it";
    case UnsafeReason::PathNotUtf8:
      return "its path isn't valid UTF-8";
  }
  return "it can't be used";
}

std::string_view describe(IoContext context) {
  switch (context) {
    case IoContext::CreatingRuntimeDir:
      return "creating the runtime directory failed";
    case IoContext::CheckingRuntimeDir:
      return "checking the runtime directory failed";
    case IoContext::ListingRuntimeDir:
      return "listing the runtime directory failed";
    case IoContext::OpeningLock:
      return "opening the coordinator lock failed";
    case IoContext::Locking:
      return "locking the coordinator lock failed";
    case IoContext::OpeningEndpointLock:
      return "opening the endpoint's lock failed";
    case IoContext::LockingEndpoint:
      return "locking the endpoint's lock failed";
    case IoContext::InvalidEndpointName:
      return "invalid endpoint name";
    case IoContext::Listening:
      return "listening failed";
    case IoContext::Connecting:
      return "connecting failed";
    case IoContext::CheckingPeer:
      return "checking the other process failed";
    case IoContext::Accepting:
      return "accepting a connection failed";
  }
  return "an operation failed";
}

IpcError IpcError::bad_instance() {
  // An empty initializer is enough because `kind` defaults to BadInstance; changing that default
  // would change this error.
  return {};
}

// Leaves `owner` and `remedy` empty. Whoever knows them sets them on the returned error, and
// `text()` skips them while they are empty.
IpcError IpcError::unsafe_directory(std::string path, UnsafeReason reason) {
  IpcError error;
  error.kind = IpcErrorKind::UnsafeDirectory;
  error.path = std::move(path);
  error.reason = reason;
  return error;
}

IpcError IpcError::path_too_long(std::string path) {
  IpcError error;
  error.kind = IpcErrorKind::PathTooLong;
  error.path = std::move(path);
  return error;
}

IpcError IpcError::wrong_user() {
  IpcError error;
  error.kind = IpcErrorKind::WrongUser;
  return error;
}

// The range is the one the peer speaks. This build's own range isn't stored; `text()` adds it from
// the protocol constants.
IpcError IpcError::incompatible(std::string peer, uint16_t oldest, uint16_t newest) {
  IpcError error;
  error.kind = IpcErrorKind::Incompatible;
  error.peer = std::move(peer);
  error.oldest = oldest;
  error.newest = newest;
  return error;
}

IpcError IpcError::from_frame(FrameError frame_error) {
  IpcError error;
  error.kind = IpcErrorKind::Frame;
  error.frame = std::move(frame_error);
  return error;
}

IpcError IpcError::io(IoContext context, IoError source) {
  IpcError error;
  error.kind = IpcErrorKind::Io;
  error.context = context;
  error.source = std::move(source);
  return error;
}

// A timeout can sit in two places: directly in the I/O source, or inside the frame error when the
// wait ran out while a frame was being transferred. The remaining kinds never count as timeouts.
bool IpcError::timed_out() const {
  if (kind == IpcErrorKind::Io) return source.kind == IoErrorKind::TimedOut;
  return kind == IpcErrorKind::Frame && frame && frame->timed_out();
}

std::string IpcError::text() const {
  // Only the template is parsed for placeholders. Braces inside a path, peer name or system
  // message are copied as they stand.
  const auto pattern = fmt::runtime(describe(kind));
  switch (kind) {
    case IpcErrorKind::BadInstance:
      return fmt::format(pattern, "MARLINTH_INSTANCE");
    case IpcErrorKind::UnsafeDirectory: {
      std::string why(describe(reason));
      // Builds the reason in steps. With OtherOwner, owner "root" and remedy "remove it", the
      // message ends "it belongs to another user (root); remove it". An owner set with another
      // reason isn't shown.
      if (reason == UnsafeReason::OtherOwner && !owner.empty()) why += fmt::format(" ({})", owner);
      if (!remedy.empty()) why += "; " + remedy;
      return fmt::format(pattern, path, why);
    }
    case IpcErrorKind::PathTooLong:
      return fmt::format(pattern, path);
    case IpcErrorKind::WrongUser:
      return std::string(describe(kind));
    case IpcErrorKind::Incompatible:
      return fmt::format(pattern, peer, oldest, newest, PROTOCOL_OLDEST, PROTOCOL_NEWEST);
    case IpcErrorKind::Frame:
      // A frame error brings its own wording, so the bare template isn't used. If `frame` is
      // empty, the text for a closed connection stands in.
      return frame ? frame->text() : std::string(describe(FrameErrorKind::Closed));
    case IpcErrorKind::Io:
      return fmt::format(pattern, describe(context), source.text);
  }
  return std::string(describe(kind));
}

std::optional<std::string> IpcError::cause() const {
  if (kind == IpcErrorKind::Io) return source.text;
  if (kind == IpcErrorKind::Frame && frame) return frame->cause();
  return std::nullopt;
}

std::string IpcError::diagnostic() const {
  switch (kind) {
    case IpcErrorKind::BadInstance:
      return "BadInstance";
    case IpcErrorKind::UnsafeDirectory:
      // Doubled braces print as single ones, and `{:?}` quotes a string and escapes its control
      // characters, so a path with a line break stays on one log line. `owner` and `remedy` don't
      // appear in this form.
      return fmt::format("UnsafeDirectory {{ path: {:?}, reason: {:?} }}", path, describe(reason));
    case IpcErrorKind::PathTooLong:
      return fmt::format("PathTooLong({:?})", path);
    case IpcErrorKind::WrongUser:
      return "WrongUser";
    case IpcErrorKind::Incompatible:
      return fmt::format("Incompatible {{ peer: {:?}, oldest: {}, newest: {} }}", peer, oldest,
                         newest);
    case IpcErrorKind::Frame:
      return fmt::format("Frame({})", text());
    case IpcErrorKind::Io:
      return fmt::format("Io {{ context: {:?}, source: {:?} }}", describe(context), source.text);
  }
  return text();
}

base::Error IpcError::to_error() const {
  // The Io text already ends with its source; only the outer context is ours.
  if (kind == IpcErrorKind::Io)
    return base::Error(std::string(describe(context))).because(source.text);
  return base::Error(text());
}

}  // namespace marlinth::ipc
