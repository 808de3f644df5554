#pragma once
// The bytes of one image for `marlinth imgcat`, read whole: at most
// kMaxImageBytes, from a file or standard input of any kind and size.
//
// They are read straight into one private anonymous mapping of
// kMaxImageBytes, reserved up front (its pages take memory only once read
// into), so input of unknown size is read without growing or copying. The
// mapping asks for huge pages: reading tens of megabytes into fresh 4 KiB
// pages costs one page fault each, most of the time of showing a large image.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/error.hpp"
#include "cli/cli_error.hpp"

namespace marlinth::cli {

class ImageBytes {
 public:
  // All of `fd`. `what` names it in the errors: ImageTooLarge past the limit,
  // else `reading` (ReadingStdin or ReadingFile) with the system's cause.
  [[nodiscard]] static base::Result<ImageBytes> read_all(int fd, std::string_view what,
                                                         CliError reading);

  std::string_view bytes() const { return {mapping_.get(), size_}; }

 private:
  struct Unmap {
    void operator()(char* mapping) const noexcept;
  };

  explicit ImageBytes(char* mapping) : mapping_(mapping) {}

  std::unique_ptr<char, Unmap> mapping_;  // kMaxImageBytes long
  size_t size_ = 0;
};

}  // namespace marlinth::cli
