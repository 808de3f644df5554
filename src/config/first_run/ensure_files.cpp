/*
 * Looks with lstat at the settings file's name and writes the template there only when nothing
 * stands at it, then brings the schema file beside it up to date. look_at serves both steps with
 * different outcomes: anything present at the settings name is kept, while a regular schema file
 * is compared by holds and rewritten when it differs. The schema step also runs when the settings
 * file was already there.
 */
#include "config/first_run/ensure_files.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "base/read_file.hpp"
#include "config/edit/write_file.hpp"
#include "config/first_run/generated_texts.hpp"
#include "config/load/text_file.hpp"
#include "config/schema/schema_file.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;

enum class NameHolds { Missing, Regular, Other };

// What is at the name itself, links not followed.
[[nodiscard]] base::Result<NameHolds> look_at(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    return S_ISREG(info.st_mode) ? NameHolds::Regular : NameHolds::Other;
  }
  // Only ENOENT counts as missing; another failure, such as EACCES on the folder, goes back as an
  // error instead of leading to a write.
  if (errno == ENOENT) return NameHolds::Missing;
  return std::unexpected(base::os_error(errno));
}

std::optional<fs::path> schema_path(const fs::path& config_path) {
  if (config_path.empty() || config_path == config_path.root_path()) return std::nullopt;
  fs::path folder = config_path.parent_path();
  // The parent of a bare "config.toml" is an empty path, so "." stands in for it.
  if (folder.empty()) folder = ".";
  return folder / kSchemaFileName;
}

// True when the file holds exactly `text`. Files of another size are not
// read at all, and no more than the text's size is ever read.
bool holds(const fs::path& path, std::string_view text) {
  auto current = base::read_regular_file(path, text.size());
  // A failed read counts as different text, so keep_schema_current goes on to write.
  return current && *current == text;
}

[[nodiscard]] base::Status keep_schema_current(const fs::path& path, std::string_view text) {
  auto presence = look_at(path);
  if (!presence) return std::unexpected(presence.error());
  switch (*presence) {
    case NameHolds::Other:
      return {};
    case NameHolds::Regular:
      if (holds(path, text)) return {};
      break;
    case NameHolds::Missing:
      break;
  }
  return edit::write_file(path, text);
}

}  // namespace

base::Result<bool> ensure_config_files(const fs::path& config_path, std::string_view schema_text) {
  auto presence = look_at(config_path);
  if (!presence) return std::unexpected(presence.error());
  bool created = false;
  if (*presence == NameHolds::Missing) {
    auto placed = edit::write_new_file(config_path, config_template(Platform::Linux));
    if (!placed) return std::unexpected(placed.error());
    // The lstat answer may be out of date by now: if another process made the file meanwhile,
    // created stays false.
    created = *placed == edit::Placed::Yes;
  }
  if (const std::optional<fs::path> schema = schema_path(config_path)) {
    if (auto kept = keep_schema_current(*schema, schema_text); !kept) {
      return std::unexpected(kept.error());
    }
  }
  return created;
}

base::Result<bool> ensure_config_files(const fs::path& config_path) {
  return ensure_config_files(config_path, schema_json(catalog()));
}

}  // namespace marlinth::config
