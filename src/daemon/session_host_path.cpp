/*
 * Works out from marlinthd's own path which session host program to start, and whether it must be
 * started in the bundle form. Nothing here throws for a missing folder or file; the search just
 * falls back to the program's own folder.
 */
#include "daemon/session_host_path.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

#include "daemon/daemon_error.hpp"

namespace marlinth::daemon {
namespace {

// The platform's executable suffix is empty on Linux and macOS.
constexpr const char* kHostProgram = "marlinth-session";

// The error_code form makes a missing or unreadable path count as "no" instead of throwing.
bool exists_as_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

SessionHostPath find_session_host(const std::filesystem::path& own_path) {
  const std::filesystem::path folder = own_path.parent_path();
  if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents") {
    std::error_code error;
    std::vector<std::filesystem::path> found;
    std::filesystem::directory_iterator entries(folder.parent_path() / "Helpers", error);
    if (!error) {
      for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        auto candidate = it->path() / "Contents/MacOS" / kHostProgram;
        if (exists_as_file(candidate)) found.push_back(std::move(candidate));
      }
    }
    if (!found.empty()) {
      // path's operator< compares component by component.
      return {*std::min_element(found.begin(), found.end()), true};
    }
  }
  // Not checked for existence: a missing program shows up when the host is started.
  return {folder / kHostProgram, false};
}

base::Result<std::filesystem::path> own_executable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return std::unexpected(
        daemon_error(DaemonError::OwnPath).because(base::os_error(error.value())));
  return path;
}

}  // namespace marlinth::daemon
