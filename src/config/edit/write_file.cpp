/*
 * The edits' file access, handed straight to base's replace-by-rename helpers so that settings
 * code names one module and base keeps the mechanics.
 */
#include "config/edit/write_file.hpp"

namespace marlinth::config::edit {

std::filesystem::path temporary_path(const std::filesystem::path& path) {
  return base::own_temporary_path(path);
}

base::Status write_file(const std::filesystem::path& path, std::string_view text) {
  return base::replace_file(path, text);
}

base::Result<Placed> write_new_file(const std::filesystem::path& path, std::string_view text) {
  return base::create_file(path, text);
}

}  // namespace marlinth::config::edit
