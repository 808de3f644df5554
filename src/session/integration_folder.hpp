#pragma once
// The folder of shell-integration scripts in the runtime directory,
// "shell-integration-{stamp}", that every shell with integration is pointed
// at.
//
// The stamp is the scripts' version, so each build has a folder of its own
// and sessions of different builds never read each other's files. The
// runtime directory is the transport's (private to the user, checked, never
// repaired), so no other user can place scripts our shells would source.
// Each file is put in place whole (base::replace_file, missing folders
// made on the way): session hosts writing the folder at the same time leave
// every file whole. A complete folder costs seven reads and no write.
// The folder is never removed. Session hosts also keep the bash version
// probe's answers in it (bash_version_cache.hpp).

#include <string>

#include "base/error.hpp"

namespace marlinth::session {

enum class IntegrationFolderError {
  RuntimeDir,
  WriteFile,  // creating a folder or putting a script in place
};
std::string_view describe(IntegrationFolderError error);

// Makes sure the folder holds exactly the seven scripts; gives its path.
// A failure stops at the file it met: later files are not written.
[[nodiscard]] base::Result<std::string> ensure_integration_folder();

// The same, below a given runtime directory (already checked by the caller).
[[nodiscard]] base::Result<std::string> ensure_integration_folder_in(
    const std::string& runtime_dir);

}  // namespace marlinth::session
