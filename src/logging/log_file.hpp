#pragma once
// The log file one process appends its lines to, shared with the other
// processes of the same program and instance.
//
// The file is opened on the first line, and again after a failed open (at
// most once a second, so a broken folder costs little) or after a rotation.
// It is written only while it is a regular file of this user, reached without
// a symbolic link, in a folder no other user can write to: anyone who could
// plant a link there could make this process write where they choose.
//
// Rotation: before each line, a file grown past kLogRotateBytes is set aside
// as "*.log.old" (replacing an older one) and a new file is started. Every
// process checks the file it holds, so one that still writes to a file
// another process set aside moves to the new file at its next line.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/unique_fd.hpp"

namespace marlinth::logging {

inline constexpr uintmax_t kLogRotateBytes = 5 * 1024 * 1024;

class LogFile {
 public:
  // Without a path every line is dropped.
  explicit LogFile(std::optional<std::filesystem::path> path) : path_(std::move(path)) {}

  // Appends one whole line in one write. A file that cannot be opened is
  // reported once on standard error ("can't open the log file {}: {}"),
  // again only after it has been open in between.
  void append(std::string_view line);

 private:
  bool open_now();
  void rotate_if_grown();

  std::optional<std::filesystem::path> path_;
  std::mutex mutex_;
  base::UniqueFd fd_;
  std::optional<std::chrono::steady_clock::time_point> last_try_;
  bool failure_told_ = false;
};

}  // namespace marlinth::logging
