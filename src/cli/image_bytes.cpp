#include "cli/image_bytes.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "cli/inline_image.hpp"

namespace marlinth::cli {
namespace {

// read(2), retried when a signal interrupts it.
ssize_t read_some(int fd, char* to, size_t size) {
  ssize_t got = 0;
  do {
    got = ::read(fd, to, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

}  // namespace

void ImageBytes::Unmap::operator()(char* mapping) const noexcept {
  ::munmap(mapping, kMaxImageBytes);
}

base::Result<ImageBytes> ImageBytes::read_all(int fd, std::string_view what, CliError reading) {
  const auto failed = [&](int errnum) {
    base::Error error =
        reading == CliError::ReadingStdin ? cli_error(reading) : cli_error(reading, what);
    return std::unexpected(std::move(error).because(base::os_error(errnum)));
  };
  void* mapping =
      ::mmap(nullptr, kMaxImageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return failed(errno);
  // Advice only: where huge pages are off the bytes read the same, slower.
  ::madvise(mapping, kMaxImageBytes, MADV_HUGEPAGE);
  ImageBytes image(static_cast<char*>(mapping));

  while (image.size_ < kMaxImageBytes) {
    const ssize_t got =
        read_some(fd, image.mapping_.get() + image.size_, kMaxImageBytes - image.size_);
    if (got < 0) return failed(errno);
    if (got == 0) return image;
    image.size_ += static_cast<size_t>(got);
  }
  // Full: one byte more is too large. Endless input costs at most the limit.
  char more = 0;
  const ssize_t got = read_some(fd, &more, 1);
  if (got < 0) return failed(errno);
  if (got > 0) return std::unexpected(cli_error(CliError::ImageTooLarge, what));
  return image;
}

}  // namespace marlinth::cli
