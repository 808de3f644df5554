#include "ipc/io_error.hpp"

#include <cerrno>

#include "base/error.hpp"

namespace marlinth::ipc {

IoError IoError::os(int errnum) {
  return {IoErrorKind::Os, errnum, base::os_error(errnum).text()};
}

IoError IoError::unexpected_eof() {
  return {IoErrorKind::UnexpectedEof, 0, "the stream ended unexpectedly"};
}

IoError IoError::invalid_input(std::string text) {
  return {IoErrorKind::InvalidInput, 0, std::move(text)};
}

IoError IoError::invalid_data(std::string text) {
  return {IoErrorKind::InvalidData, 0, std::move(text)};
}

IoError IoError::timed_out() {
  // Shown like the system's own timeout, so logs read the same for both.
  return {IoErrorKind::TimedOut, ETIMEDOUT, base::os_error(ETIMEDOUT).text()};
}

}  // namespace marlinth::ipc
