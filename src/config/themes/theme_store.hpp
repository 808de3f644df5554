#pragma once
// The theme store: the built-in themes and the user's themes read from the
// "themes" folder beside the settings file, and the lookups the settings
// readers use to check and resolve theme ids.
//
// Invariants:
// - Built-in ids come first and cannot be taken: a user theme with a built-in
//   id, or with the id of a user theme accepted before it, is refused.
// - Records are never changed or freed while the store lives: lookups return
//   plain pointers that stay valid after the lock is released and after
//   later reloads, and a reload reuses the record of every unchanged theme.
// - A reload publishes a complete list: lookups wait while it runs.
//
// The process-wide store (the free functions below) lives until the process
// ends. Tests fill it the way the program does: theme files in a temporary
// folder, then load_themes on that folder; or they make a ThemeStore of
// their own.

#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "config/themes/theme.hpp"

namespace marlinth::config {

// Theme files bigger than this are not read: a theme is a few hundred bytes,
// and the scan holds the store's lock while it reads.
inline constexpr uintmax_t kMaxThemeFileBytes = 1024 * 1024;

class ThemeStore {
 public:
  ThemeStore() = default;
  ThemeStore(const ThemeStore&) = delete;
  ThemeStore& operator=(const ThemeStore&) = delete;

  // Re-reads every file of `folder` whose name ends in ".toml", in byte order
  // of the paths, and makes the themes that read the user's themes. Only
  // regular files (links followed) up to kMaxThemeFileBytes are read. Returns
  // one problem text per file left out ("{file}: {message}"), each also logged
  // as a warning. A folder that cannot be read gives no themes and no problem.
  std::vector<std::string> load(const std::filesystem::path& folder);

  // The built-in themes in their order, then the user's themes in load order.
  std::vector<const Theme*> list() const;

  // The theme with exactly this id (byte for byte), built-in themes first;
  // null when there is none.
  const Theme* find(std::string_view id) const;

 private:
  // The record for `theme`: the equal one of `old` when there is one, else a new one.
  const Theme* keep(Theme theme, const std::vector<const Theme*>& old);

  mutable std::shared_mutex mutex_;
  std::vector<const Theme*> user_themes_;              // guarded by mutex_
  std::vector<std::unique_ptr<const Theme>> records_;  // guarded by mutex_; only grows
};

// The "themes" folder beside the settings file ("themes" for a bare file name).
std::filesystem::path themes_dir(const std::filesystem::path& config_path);

// The process-wide store.
std::vector<std::string> load_themes(const std::filesystem::path& folder);
std::vector<const Theme*> list_themes();
const Theme* find_theme(std::string_view id);

}  // namespace marlinth::config
