#include "session/integration_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "base/read_file.hpp"
#include "base/unique_fd.hpp"
#include "base/write_all.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "shells/integration_scripts.hpp"

namespace marlinth::session {
namespace {

std::atomic<uint64_t> temporary_counter{0};

// Whether the file holds exactly `text`. Links are not followed: the runtime
// directory is ours alone, and a link there is nothing we wrote.
bool holds_exactly(const std::string& path, std::string_view text) {
  auto content = base::read_regular_file(path, text.size(), base::Links::Keep);
  return content && *content == text;
}

[[nodiscard]] base::Status make_folders(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      return std::unexpected(base::Error(IntegrationFolderError::CreateFolder)
                                 .because(prefix)
                                 .because(base::os_error(errno)));
    }
    if (slash == std::string::npos) return {};
  }
}

[[nodiscard]] base::Status write_whole(const std::string& path, std::string_view text) {
  auto parent = path.substr(0, path.rfind('/'));
  if (auto made = make_folders(parent); !made) return made;
  std::string temporary =
      fmt::format("{}.{}-{}.tmp", path, ::getpid(), temporary_counter.fetch_add(1));
  base::UniqueFd fd(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd || !base::write_all(fd.get(), text) || ::close(fd.release()) != 0) {
    return std::unexpected(base::Error(IntegrationFolderError::WriteFile)
                               .because(temporary)
                               .because(base::os_error(errno)));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return std::unexpected(base::Error(IntegrationFolderError::RenameFile)
                               .because(path)
                               .because(base::os_error(errno)));
  }
  return {};
}

}  // namespace

std::string_view describe(IntegrationFolderError error) {
  switch (error) {
    case IntegrationFolderError::RuntimeDir:
      return "finding the runtime directory failed";
    case IntegrationFolderError::CreateFolder:
      return "creating a folder failed";
    case IntegrationFolderError::WriteFile:
      return "writing a script failed";
    case IntegrationFolderError::RenameFile:
      return "putting a script in place failed";
  }
  return "the integration folder failed";
}

base::Result<std::string> ensure_integration_folder_in(const std::string& runtime_dir) {
  std::string folder = runtime_dir + "/shell-integration-" + shells::integration_version();
  for (const auto& script : shells::integration_scripts()) {
    std::string file = folder + "/" + std::string(script.path);
    if (holds_exactly(file, script.text)) continue;
    if (auto written = write_whole(file, script.text); !written)
      return std::unexpected(std::move(written.error()));
  }
  return folder;
}

base::Result<std::string> ensure_integration_folder() {
  auto instance = ipc::read_instance();
  if (!instance) {
    return std::unexpected(
        base::Error(IntegrationFolderError::RuntimeDir).because(instance.error().to_error()));
  }
  auto runtime = ipc::runtime_dir(*instance);
  if (!runtime) {
    return std::unexpected(
        base::Error(IntegrationFolderError::RuntimeDir).because(runtime.error().to_error()));
  }
  return ensure_integration_folder_in(*runtime);
}

}  // namespace marlinth::session
