/*
 * Finds the crash folder, writes reports into it and deletes the oldest ones. Saving creates the
 * folder, tries to create a new file, and falls back to appending when the name is taken. Pruning
 * recognises reports by parsing their names, so the name built when saving and the parser must
 * change together. No state is held in memory between calls; the folder itself is the record.
 */
#include "logging/crash_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/instance.hpp"
#include "base/utf8.hpp"
#include "base/write_all.hpp"
#include "logging/log_dir.hpp"

namespace marlinth::logging {
namespace {

// An optional "+", then decimal digits that fit 64 bits.
std::optional<uint64_t> parse_seconds(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Takes over `fd` and closes it on success and failure alike, so callers must not use it
// afterwards.
[[nodiscard]] base::Status write_to(int fd, std::string_view prefix, std::string_view text) {
  bool ok = base::write_all(fd, prefix) && base::write_all(fd, text);
  // Kept before the close, which may overwrite errno.
  int error = errno;
  ::close(fd);
  if (!ok) return std::unexpected(base::os_error(error));
  return {};
}

}  // namespace

std::optional<std::filesystem::path> crash_dir(std::optional<std::string_view> instance) {
  std::optional<std::filesystem::path> folder = log_dir();
  if (!folder) return std::nullopt;
  *folder /= "crashes";
  // Only a checked name becomes a folder name ("../x" must not leave the folder).
  if (instance && base::is_valid_instance_name(*instance)) *folder /= *instance;
  return folder;
}

base::Status create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path partial;
  for (const auto& piece : folder) {
    partial /= piece;
    // For "/a/b" this tries "/", "/a" and "/a/b" in turn. Folders that already exist are accepted
    // and keep their mode.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
      return std::unexpected(base::os_error(errno));
  }
  // EEXIST is also what mkdir gives for a plain file, so the final path is checked to be a folder;
  // a link to a folder passes, as stat follows it.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::unexpected(base::os_error(errno));
  if (!S_ISDIR(st.st_mode)) return std::unexpected(base::os_error(ENOTDIR));
  return {};
}

std::optional<CrashFile> parse_crash_file(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (!base::is_valid_utf8(name)) return std::nullopt;
  std::string_view rest = name;
  if (!rest.ends_with(".txt")) return std::nullopt;
  rest.remove_suffix(4);
  // A name may end in "seen" only as the full ".seen" suffix: "app-5-42.seen.txt" is a report,
  // "app-5-42seen.txt" is not.
  if (rest.ends_with("seen")) {
    if (!rest.ends_with(".seen")) return std::nullopt;
    rest.remove_suffix(5);
  }
  // Split from the right: crash names may hold "-" themselves.
  size_t pid_dash = rest.rfind('-');
  if (pid_dash == std::string_view::npos) return std::nullopt;
  std::string_view before_pid = rest.substr(0, pid_dash);
  size_t seconds_dash = before_pid.rfind('-');
  if (seconds_dash == std::string_view::npos) return std::nullopt;
  // For "marlinthd-bridge-1700000000-42" the last dash cuts off "42" and the one before it
  // isolates 1700000000, leaving the dash in the crash name alone.
  std::optional<uint64_t> seconds = parse_seconds(before_pid.substr(seconds_dash + 1));
  if (!seconds) return std::nullopt;
  return CrashFile{path, *seconds};
}

void keep_newest_reports(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  std::vector<CrashFile> reports;
  for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (error) break;
    if (auto report = parse_crash_file(it->path())) reports.push_back(std::move(*report));
  }
  if (reports.size() <= kKeptReports) return;
  // Newest first, so everything from index kKeptReports on is surplus: with 23 reports, indexes 20
  // to 22 are removed. The order comes from the seconds in the names, not from file times, and
  // seen reports count too.
  std::sort(reports.begin(), reports.end(),
            [](const CrashFile& a, const CrashFile& b) { return a.seconds > b.seconds; });
  for (size_t i = kKeptReports; i < reports.size(); ++i) ::unlink(reports[i].path.c_str());
}

base::Result<std::filesystem::path> save_report(const std::filesystem::path& folder,
                                                std::string_view crash_name, int64_t seconds,
                                                pid_t pid, std::string_view text) {
  if (auto made = create_private_folders(folder); !made) return std::unexpected(made.error());
  std::filesystem::path path = folder / fmt::format("{}-{}-{}.txt", crash_name, seconds, pid);

  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (auto written = write_to(fd, "", text); !written) return std::unexpected(written.error());
    // Only a newly created file can push the folder over its limit, so the appending path below
    // does not prune.
    keep_newest_reports(folder);
    return path;
  }
  // errno still belongs to the exclusive open here; a call placed in between could change it.
  if (errno != EEXIST) return std::unexpected(base::os_error(errno));
  // Only this process writes names with its own id: an existing file is our
  // own report of this second, or something planted, which O_NOFOLLOW refuses.
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(base::os_error(errno));
  if (auto written = write_to(fd, "\nThen:\n\n", text); !written)
    return std::unexpected(written.error());
  return path;
}

}  // namespace marlinth::logging
