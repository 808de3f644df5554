/*
 * Brings the script folder up to date by comparing each script with its file and writing just
 * those that differ. The entry without arguments finds the runtime directory through the instance
 * and hands it to the other one, which does the work. The first failure ends the call with an
 * error that carries its cause.
 */
#include "session/integration_folder.hpp"

#include "base/read_file.hpp"
#include "base/replace_file.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "shells/integration_scripts.hpp"

namespace marlinth::session {
namespace {

// Whether the file holds exactly `text`. Links are not followed: the runtime
// directory is ours alone, and a link there is nothing we wrote.
bool holds_exactly(const std::string& path, std::string_view text) {
  // A file that can't be read counts as different, so a missing script is written just like a
  // stale one.
  auto content = base::read_regular_file(path, text.size(), base::Links::Keep);
  return content && *content == text;
}

}  // namespace

std::string_view describe(IntegrationFolderError error) {
  switch (error) {
    case IntegrationFolderError::RuntimeDir:
      return "finding the runtime directory failed";
    case IntegrationFolderError::WriteFile:
      return "writing a script failed";
  }
  // Reached only by a value that is none of the enumerators.
  return "the integration folder failed";
}

base::Result<std::string> ensure_integration_folder_in(const std::string& runtime_dir) {
  std::string folder = runtime_dir + "/shell-integration-" + shells::integration_version();
  for (const auto& script : shells::integration_scripts()) {
    std::string file = folder + "/" + std::string(script.path);
    if (holds_exactly(file, script.text)) continue;
    // Files already written stay after a failure; the next call finds them equal and goes on with
    // the rest.
    if (auto written = base::replace_file(file, script.text); !written) {
      return std::unexpected(base::Error(IntegrationFolderError::WriteFile)
                                 .because(file)
                                 .because(std::move(written.error())));
    }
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
