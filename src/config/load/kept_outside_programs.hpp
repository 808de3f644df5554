#pragma once
// control.outside_programs kept loaded, for a program that asks at every
// connection (the coordinator, the session host): read as
// read_outside_programs does, then kept while the files it came from are as
// they were.

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "config/load/outside_programs.hpp"

namespace marlinth::config {

// read_outside_programs with every file the value depends on: the settings
// file, the files it includes and the system's policy files, read or not.
struct OutsideProgramsRead {
  OutsidePrograms value;
  std::vector<std::filesystem::path> files;
};
OutsideProgramsRead read_outside_programs_and_files();

// A file's identity and last change as stat(2) gives them, links followed;
// all zero when there is no file. Writing, replacing, removing, creating and
// changing owner or mode all change it.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  friend bool operator==(const FileStamp& a, const FileStamp& b);
};
FileStamp stamp_file(const std::filesystem::path& path);

// Each call stamps the files (a stat each) and reads them again only when one
// changed, appeared or went, or the settings file's location changed. Safe to
// call from several threads.
class KeptOutsidePrograms {
 public:
  // A file changed twice within the file system's clock tick can keep its
  // stamp; a stamp taken less than `settle_time` after a file's last change
  // is not trusted, so the files are read again until it is older.
  static constexpr std::chrono::seconds kSettleTime{2};

  explicit KeptOutsidePrograms(std::chrono::seconds settle_time = kSettleTime)
      : settle_time_(settle_time) {}

  OutsidePrograms current();

 private:
  struct Kept {
    std::optional<std::filesystem::path> path;
    std::vector<std::pair<std::filesystem::path, FileStamp>> stamps;
    OutsidePrograms value;
    bool settled = false;
  };

  std::chrono::seconds settle_time_;
  std::mutex mutex_;
  std::optional<Kept> kept_;
};

// The one KeptOutsidePrograms of this process, for the programs that ask at
// every connection (the coordinator and the session host).
OutsidePrograms kept_outside_programs();

}  // namespace marlinth::config
