#pragma once
// Putting the settings file or the schema file in place whole, so that a
// reader, or a crash or power cut at any moment, finds the old bytes or the
// new ones, never a mix or an empty file.
//
// The text goes to a temporary file in the target's folder, named
// ".{name}.{pid}.tmp" (for config.toml and process 42, .config.toml.42.tmp;
// a random part is added when that name is taken), and is renamed over the
// target: base/replace_file.hpp says how, with the target's permission bits
// kept (0666 less the umask for a new file).

#include <filesystem>
#include <string_view>

#include "base/error.hpp"
#include "base/replace_file.hpp"

namespace marlinth::config::edit {

// Writes `text` as the whole content of `path`, creating missing folders
// (0777 less the umask). On failure the system's error, and `path` keeps its
// old content.
[[nodiscard]] base::Status write_file(const std::filesystem::path& path, std::string_view text);

using base::Placed;

// Creates `path` holding `text` unless something is there by the time the
// file is put in place (a file made meanwhile, a link, even one pointing
// nowhere): that is never replaced, and the answer is Placed::No. Otherwise
// as write_file.
[[nodiscard]] base::Result<Placed> write_new_file(const std::filesystem::path& path,
                                                  std::string_view text);

// The name write_file tries first for its temporary file.
std::filesystem::path temporary_path(const std::filesystem::path& path);

}  // namespace marlinth::config::edit
