#pragma once
// Putting the settings file or the schema file in place whole, so that a
// reader, or a crash or power cut at any moment, finds the old bytes or the
// new ones, never a mix or an empty file.
//
// The text goes to a temporary file in the target's folder, named
// ".{name}.{pid}.tmp" (for config.toml and process 42, .config.toml.42.tmp;
// a random part is added when that name is taken). It is always a new file:
// created with O_EXCL and O_NOFOLLOW, so a file or a link planted at the name
// is neither truncated nor followed. It is created 0600 and given its final
// permission bits (the target's, or 0666 less the umask for a new file)
// before its first byte is written; it is then flushed to the device, renamed
// over the target, and the folder is flushed so the rename itself lasts. On
// failure only the temporary file that this call created is removed.
//
// The target is replaced as named: a symbolic link there is replaced by the
// file, so callers that mean to write through a link resolve it first.

#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace marlinth::config::edit {

// Writes `text` as the whole content of `path`, creating missing folders
// (0777 less the umask). On failure the system's error, and `path` keeps its
// old content.
[[nodiscard]] base::Status write_file(const std::filesystem::path& path, std::string_view text);

enum class Placed : bool { No, Yes };

// Creates `path` holding `text` unless something is there by the time the
// file is put in place (a file made meanwhile, a link, even one pointing
// nowhere): that is never replaced, and the answer is Placed::No. Otherwise
// as write_file.
[[nodiscard]] base::Result<Placed> write_new_file(const std::filesystem::path& path,
                                                  std::string_view text);

// The name write_file tries first for its temporary file.
std::filesystem::path temporary_path(const std::filesystem::path& path);

}  // namespace marlinth::config::edit
