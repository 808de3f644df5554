#pragma once
// Reading a whole regular file, bounded, as bytes or as UTF-8 text.
//
// Only a regular file is read: a FIFO or a device in a file's place could
// block the open or never end, so the open does not block and anything else
// is refused. A file larger than its bound is refused before anything is
// allocated for it, and so is one that grows past the bound while it is read.
// The size the system reports is only a hint: files of /proc report none.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace marlinth::base {

enum class FileReadError {
  System,          // open, fstat or read failed: `errnum` says why
  NotRegularFile,  // a FIFO, device, socket (or, with Links::Keep, a link)
  TooLarge,        // more than the bound
  NotUtf8,         // read as text, and it isn't valid UTF-8
};
std::string_view describe(FileReadError error);

struct FileReadFailure {
  FileReadError error = FileReadError::System;
  // The errno value for System; a folder fails as reading one does, EISDIR.
  int errnum = 0;
};

enum class Links : bool {
  Follow,  // a link is read through to its target
  Keep,    // a link is not followed (O_NOFOLLOW): it fails as the system says, ELOOP
};

// The bytes of the regular file at `path`, at most `max_bytes` of them, unchecked.
[[nodiscard]] std::expected<std::string, FileReadFailure> read_regular_file(
    const std::filesystem::path& path, size_t max_bytes, Links links = Links::Follow);

// As read_regular_file, and the bytes must be valid UTF-8 (checked once the
// bound is known to hold).
[[nodiscard]] std::expected<std::string, FileReadFailure> read_text_file(
    const std::filesystem::path& path, size_t max_bytes, Links links = Links::Follow);

}  // namespace marlinth::base
