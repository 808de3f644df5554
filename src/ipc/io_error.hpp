#pragma once
// An input/output failure below the protocols: a system call's error number,
// or one of the few failures the transport detects itself (a stream that ended
// inside a value, input that cannot be sent, data that cannot be accepted).
// Its text is fixed when it is made: "{message} (os error {n})" for a system
// error, as every program prints them.

#include <string>

namespace marlinth::ipc {

enum class IoErrorKind {
  Os,             // `os_code` holds the error number
  UnexpectedEof,  // the stream ended inside a frame
  InvalidInput,   // the caller's value cannot be sent as asked
  InvalidData,    // the peer sent something that is refused
  TimedOut,       // the deadline of a wait on the peer passed
};

struct IoError {
  IoErrorKind kind = IoErrorKind::Os;
  int os_code = 0;
  std::string text;

  static IoError os(int errnum);
  static IoError unexpected_eof();
  static IoError invalid_input(std::string text);
  static IoError invalid_data(std::string text);
  static IoError timed_out();
};

}  // namespace marlinth::ipc
