/*
 * Answers questions about the machine through POSIX calls: variables, files, folders and the
 * output of programs. A failed call becomes none or false, so callers see no error codes. Paths
 * and names arrive as views and are copied into a std::string first, because the C calls need a
 * terminating NUL.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/read_file.hpp"
#include "base/utf8.hpp"
#include "shells/child_output.hpp"
#include "shells/shell_system.hpp"

namespace marlinth::shells {

std::optional<std::string> OsShellSystem::env_var(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  // An empty variable counts as unset, as does one that is not UTF-8.
  if (value == nullptr || *value == '\0' || !base::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

bool OsShellSystem::is_file(std::string_view path) const {
  struct stat status {};
  // stat follows links, so a link to a regular file counts; a folder or a FIFO does not.
  return ::stat(std::string(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool OsShellSystem::dir_has_entries(std::string_view path) const {
  DIR* dir = ::opendir(std::string(path).c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name(entry->d_name);
    // Even an empty folder lists "." and "..", so only another name counts. The loop is left by
    // `break` so that closedir still runs.
    if (name != "." && name != "..") {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Bounded and for regular files only: /etc/shells and an fstab are short,
// and a FIFO in their place must not block discovery.
std::optional<std::string> OsShellSystem::read_text(std::string_view path) const {
  auto text = base::read_regular_file(std::string(path), kMaxTextFile);
  if (!text || !base::is_valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

std::optional<std::string> OsShellSystem::canonicalize(std::string_view path) const {
  // Given a null buffer, realpath allocates the result, which is freed here after copying. It
  // fails when the path does not exist.
  char* resolved = ::realpath(std::string(path).c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string out = base::utf8_lossy(resolved);
  std::free(resolved);
  return out;
}

std::vector<std::string> OsShellSystem::registry_subkeys(std::string_view) const {
  return {};
}

std::optional<RegValue> OsShellSystem::registry_value(std::string_view, std::string_view) const {
  return std::nullopt;
}

std::optional<std::string> OsShellSystem::run_output(std::string_view program,
                                                     std::span<const std::string> args) const {
  auto ran = run_for_output(program, args, {kProbeDeadline, kMaxProgramOutput});
  // Output of a program that exits with an error is dropped, not returned in part.
  if (!ran || !ran->exited_zero) return std::nullopt;
  return base::utf8_lossy(ran->output);
}

}  // namespace marlinth::shells
