/*
 * Serves the setting from memory as long as fresh stamps of its source files equal the stored
 * ones, and otherwise reads it again and replaces the kept record. The mutex is held through both
 * the check and the reload, so concurrent callers wait instead of reading in parallel. A value
 * whose stamps are not settled is still returned, but the next call reads again.
 */
#include "config/load/kept_outside_programs.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "config/load/locations.hpp"

namespace marlinth::config {
namespace {

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

}  // namespace

bool operator==(const FileStamp& a, const FileStamp& b) {
  return a.exists == b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec &&
         a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

FileStamp stamp_file(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return FileStamp{true,           status.st_dev,  status.st_ino,
                   status.st_size, status.st_mtim, status.st_ctim};
}

OutsidePrograms KeptOutsidePrograms::current() {
  const std::lock_guard lock(mutex_);
  auto path = config_path();
  if (kept_ && kept_->settled && kept_->path == path &&
      std::ranges::all_of(kept_->stamps,
                          [](const auto& file) { return stamp_file(file.first) == file.second; })) {
    return kept_->value;
  }
  // Stamped after reading: a change made meanwhile is recent, so the stamps
  // are not settled and the next call reads the files again.
  OutsideProgramsRead read = read_outside_programs_and_files();
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // With a settle time of 2 s and a clock at 100.5 s the limit is 98.5 s: a change at 98.4 s is
  // settled, one at 98.5 s or later is not.
  const timespec settled_before{now.tv_sec - settle_time_.count(), now.tv_nsec};
  Kept kept{std::move(path), {}, std::move(read.value), true};
  for (auto& file : read.files) {
    const FileStamp stamp = stamp_file(file);
    // An absent file has no change time to wait for; if it appears, its stamp differs.
    if (stamp.exists && !before(stamp.changed, settled_before)) kept.settled = false;
    kept.stamps.emplace_back(std::move(file), stamp);
  }
  kept_ = std::move(kept);
  return kept_->value;
}

OutsidePrograms kept_outside_programs() {
  static KeptOutsidePrograms kept;
  return kept.current();
}

}  // namespace marlinth::config
