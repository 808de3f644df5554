/*
 * Builds the info text from the executable's path and learns whether its folder can be written by
 * creating a file there, not by reading permission bits, so a read-only mount also counts as not
 * writable.
 */
#include "daemon/bridge/bridge_info.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/unique_fd.hpp"
#include "ipc/hello.hpp"
#include "logging/build_info.hpp"

namespace marlinth::daemon::bridge {
namespace {

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

// The folder an update would replace: a macOS bundle's executable lies in
// "Contents/MacOS", two levels below the bundle.
std::filesystem::path place_of(const std::filesystem::path& own_executable) {
  // For /opt/A.app/Contents/MacOS/marlinthd the place is /opt/A.app; for /usr/bin/marlinthd it is
  // /usr/bin.
  const std::filesystem::path folder = own_executable.parent_path();
  if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents")
    return folder.parent_path().parent_path();
  return folder;
}

bool place_and_bundle_writable(const std::filesystem::path& place) {
  if (!place_is_writable(place)) return false;
  // Replacing a whole bundle changes the folder that holds it, so for /opt/A.app both it and /opt
  // must take a file.
  return place.extension() != ".app" || place_is_writable(place.parent_path());
}

}  // namespace

std::string bridge_info_text(const std::optional<std::filesystem::path>& own_executable) {
  std::filesystem::path place;
  if (own_executable) place = place_of(*own_executable);
  const bool writable = !place.empty() && place_and_bundle_writable(place);
  return fmt::format("version={}\nprotocol={}\nos={}\narch={}\nplace={}\nwritable={}\n",
                     logging::kBuildInfo.version, ipc::PROTOCOL_NEWEST, "linux", kArch,
                     place.string(), writable);
}

bool place_is_writable(const std::filesystem::path& folder) {
  const std::filesystem::path name = folder / fmt::format(".marlinth-write-test-{}", ::getpid());
  base::UniqueFd file(
      ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return false;
  // Remove the name only while it is still the file made here.
  struct stat made {};
  struct stat now {};
  // lstat looks at the name itself, not at a link's target, and device plus inode identify the
  // file. If the name was replaced meanwhile it is left alone, and the result is still true
  // because the file could be made.
  if (::fstat(file.get(), &made) == 0 && ::lstat(name.c_str(), &now) == 0 &&
      made.st_dev == now.st_dev && made.st_ino == now.st_ino) {
    ::unlink(name.c_str());
  }
  return true;
}

}  // namespace marlinth::daemon::bridge
