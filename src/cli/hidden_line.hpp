#pragma once
// Reading a line at the terminal without showing it: standard input's local
// echo is switched off (the newline still echoes) for the read and put back
// right after it, whether the read worked or not.
//
// While echo is off a signal must not leave the terminal that way:
//   - SIGINT, SIGTERM, SIGHUP and SIGQUIT drop what was typed and not yet
//     read, put the saved settings back, and then end the process as the
//     signal would have;
//   - SIGTSTP shows the typing again before the process stops, and hides it
//     again when it continues.
// A signal the process was started ignoring stays ignored.

#include "base/error.hpp"
#include "cli/key_buffer.hpp"

namespace marlinth::cli {

// Reads one line from standard input (up to and including the newline, or to
// end of input) into `line`. An operating system error when the terminal
// settings cannot be read or set (then nothing is read) or the read fails;
// CliError::KeyTooLong past `KeyBuffer::kMaxKeyBytes`.
[[nodiscard]] base::Status read_hidden_line(KeyBuffer& line);

}  // namespace marlinth::cli
