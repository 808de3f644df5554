/*
 * Fills one fixed block, each read landing behind the bytes already held. The block never moves,
 * so views handed out earlier stay valid while the buffer lives.
 */
#include "cli/key_buffer.hpp"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "cli/cli_error.hpp"

namespace marlinth::cli {

KeyBuffer::KeyBuffer() : bytes_(std::make_unique<char[]>(kCapacity)) {}

KeyBuffer::~KeyBuffer() {
  ::explicit_bzero(bytes_.get(), kCapacity);
}

base::Result<std::string_view> KeyBuffer::read_more(int fd) {
  for (;;) {
    // A full block would leave room for 0 bytes, and that read would pass for the end of input.
    if (size_ > kMaxKeyBytes) return std::unexpected(base::Error(CliError::KeyTooLong));
    char* const free = bytes_.get() + size_;
    const ssize_t got = ::read(fd, free, kCapacity - size_);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(base::os_error(errno));
    size_ += static_cast<size_t>(got);
    if (size_ > kMaxKeyBytes) return std::unexpected(base::Error(CliError::KeyTooLong));
    return std::string_view(free, static_cast<size_t>(got));
  }
}

}  // namespace marlinth::cli
