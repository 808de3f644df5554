/*
 * Advances the view past what each write(2) took until nothing is left; an empty view succeeds
 * without a call.
 */
#include "base/write_all.hpp"

#include <unistd.h>

#include <cerrno>

namespace marlinth::base {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace marlinth::base
