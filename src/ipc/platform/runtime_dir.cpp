#include "ipc/platform/runtime_dir.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "base/instance.hpp"
#include "base/utf8.hpp"

namespace marlinth::ipc {

std::expected<Instance, IpcError> read_instance() {
  const char* value = std::getenv("MARLINTH_INSTANCE");
  if (value == nullptr || *value == '\0') return Instance{};
  if (!base::is_valid_instance_name(value)) return std::unexpected(IpcError::bad_instance());
  return Instance{value};
}

namespace {

bool xdg_runtime_dir_is_set() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  return xdg != nullptr && xdg[0] == '/';
}

// "alice (user ID 1001)", or "user ID 1001" for an ID with no name.
std::string describe_owner(uid_t uid) {
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0') {
    return fmt::format("{}, user ID {}", base::utf8_lossy(found->pw_name), uid);
  }
  return fmt::format("user ID {}", uid);
}

}  // namespace

std::string choose_runtime_dir(const Instance& instance) {
  const std::string suffix = instance ? "-" + *instance : "";
  const std::string fallback = fmt::format("marlinth-{}{}", ::geteuid(), suffix);
  std::string candidate;
  if (xdg_runtime_dir_is_set()) {
    candidate = fmt::format("{}/marlinth{}", std::getenv("XDG_RUNTIME_DIR"), suffix);
  } else {
    // An empty TMPDIR names no folder; joining it would put the directory at
    // the root of the file system.
    const char* tmp = std::getenv("TMPDIR");
    candidate = fmt::format("{}/{}", tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", fallback);
  }
  if (candidate.size() > kMaxRuntimeDirLength) candidate = "/tmp/" + fallback;
  return candidate;
}

std::expected<std::string, IpcError> runtime_dir(const Instance& instance) {
  std::string dir = choose_runtime_dir(instance);
  if (auto ok = ensure_runtime_dir(dir); !ok) {
    IpcError error = std::move(ok.error());
    // Anyone can make the folder in the shared temporary folder first and so
    // lock this user out; a runtime directory of their own avoids that.
    if (error.kind == IpcErrorKind::UnsafeDirectory && error.reason == UnsafeReason::OtherOwner &&
        !xdg_runtime_dir_is_set()) {
      error.remedy =
          "set XDG_RUNTIME_DIR to a folder of your own (mode 0700) to meet there instead";
    }
    return std::unexpected(std::move(error));
  }
  return dir;
}

std::expected<void, IpcError> ensure_runtime_dir(const std::string& path) {
  // Looked at before it is made: it is there at every command but the first.
  // When it cannot be looked at, making it comes first as it always did, so
  // what is found, and every failure, is judged the same either way.
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(IpcError::io(IoContext::CreatingRuntimeDir, IoError::os(errno)));
    }
    if (::lstat(path.c_str(), &status) != 0) {
      return std::unexpected(IpcError::io(IoContext::CheckingRuntimeDir, IoError::os(errno)));
    }
  }
  const auto refuse = [&](UnsafeReason reason) {
    return std::unexpected(IpcError::unsafe_directory(base::utf8_lossy(path), reason));
  };
  if (!S_ISDIR(status.st_mode)) return refuse(UnsafeReason::NotADirectory);
  if (status.st_uid != ::geteuid()) {
    auto refused = refuse(UnsafeReason::OtherOwner);
    refused.error().owner = describe_owner(status.st_uid);
    return refused;
  }
  if ((status.st_mode & 077) != 0) return refuse(UnsafeReason::OpenToOthers);
  return {};
}

}  // namespace marlinth::ipc
