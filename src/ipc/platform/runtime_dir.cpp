#include "ipc/platform/runtime_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

std::string choose_runtime_dir(const Instance& instance) {
  const std::string suffix = instance ? "-" + *instance : "";
  const std::string fallback = fmt::format("marlinth-{}{}", ::geteuid(), suffix);
  std::string candidate;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') {
    candidate = fmt::format("{}/marlinth{}", xdg, suffix);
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
  if (auto ok = ensure_runtime_dir(dir); !ok) return std::unexpected(std::move(ok.error()));
  return dir;
}

std::expected<void, IpcError> ensure_runtime_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(IpcError::io(IoContext::CreatingRuntimeDir, IoError::os(errno)));
  }
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    return std::unexpected(IpcError::io(IoContext::CheckingRuntimeDir, IoError::os(errno)));
  }
  const auto refuse = [&](UnsafeReason reason) {
    return std::unexpected(IpcError::unsafe_directory(base::utf8_lossy(path), reason));
  };
  if (!S_ISDIR(status.st_mode)) return refuse(UnsafeReason::NotADirectory);
  if (status.st_uid != ::geteuid()) return refuse(UnsafeReason::OtherOwner);
  if ((status.st_mode & 077) != 0) return refuse(UnsafeReason::OpenToOthers);
  return {};
}

}  // namespace marlinth::ipc
