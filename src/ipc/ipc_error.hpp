#pragma once
// The one error of the transport operations: reading the instance, finding
// and checking the runtime directory, naming endpoints, the coordinator lock,
// listening, connecting, accepting, checking the peer and the hello.
//
// Every text is fixed (templates in `describe`); callers print, log or forward
// `text()`. `cause()` is what an error printer shows after it: the I/O error of
// `Io`, the codec or I/O error inside `Frame`.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "ipc/frame_error.hpp"
#include "ipc/io_error.hpp"

namespace marlinth::ipc {

enum class IpcErrorKind {
  BadInstance,
  UnsafeDirectory,
  PathTooLong,
  WrongUser,
  Incompatible,
  Frame,
  Io
};

std::string_view describe(IpcErrorKind kind);

enum class UnsafeReason { NotADirectory, OtherOwner, OpenToOthers, PathNotUtf8 };
std::string_view describe(UnsafeReason reason);

// What an `Io` error was doing.
enum class IoContext {
  CreatingRuntimeDir,
  CheckingRuntimeDir,
  ListingRuntimeDir,
  OpeningLock,
  Locking,
  OpeningEndpointLock,
  LockingEndpoint,
  InvalidEndpointName,
  Listening,
  Connecting,
  CheckingPeer,
  Accepting,
};
std::string_view describe(IoContext context);

struct IpcError {
  IpcErrorKind kind = IpcErrorKind::BadInstance;
  std::string path;  // UnsafeDirectory, PathTooLong
  UnsafeReason reason = UnsafeReason::NotADirectory;
  std::string owner;                          // UnsafeDirectory of another user: who, when known
  std::string remedy;                         // UnsafeDirectory: what the user can do, when known
  std::string peer;                           // Incompatible
  uint16_t oldest = 0;                        // Incompatible
  uint16_t newest = 0;                        // Incompatible
  std::optional<FrameError> frame;            // Frame
  IoContext context = IoContext::Connecting;  // Io
  IoError source{};                           // Io

  static IpcError bad_instance();
  static IpcError unsafe_directory(std::string path, UnsafeReason reason);
  static IpcError path_too_long(std::string path);
  static IpcError wrong_user();
  static IpcError incompatible(std::string peer, uint16_t oldest, uint16_t newest);
  static IpcError from_frame(FrameError error);
  static IpcError io(IoContext context, IoError source);

  // A wait on the peer (connect, hello) passed its deadline: the peer is
  // there but did not answer, which is no refusal.
  bool timed_out() const;

  std::string text() const;
  std::optional<std::string> cause() const;
  // Names the variant and its fields, for logs.
  std::string diagnostic() const;
  // The error with its cause chained, for callers that report base::Error.
  base::Error to_error() const;
};

}  // namespace marlinth::ipc
