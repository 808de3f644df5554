/*
 * Keeps the user's themes as a list of pointers into records that are owned separately, and
 * answers lookups from the built-in themes first. A load parses the folder into a new list under
 * the exclusive lock and swaps it in at the end, while lookups of user themes share the lock. The
 * free functions at the end forward to one store for the whole process.
 */
#include "config/themes/theme_store.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "config/themes/builtin_themes.hpp"
#include "config/themes/theme_file.hpp"
#include "config/themes/theme_file_read.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;

// The ".toml" files of the folder in byte order of their paths; nothing when
// the folder cannot be read. "theme.TOML" and a bare ".toml" do not count.
std::vector<fs::path> theme_paths(const fs::path& folder) {
  std::vector<fs::path> paths;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  // An error while stepping ends the loop but keeps the paths found so far.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::path& path = it->path();
    if (path.extension() == ".toml") paths.push_back(path);
  }
  // Directory order is unspecified, and load lets the first file with an id win, so sorting makes
  // the winner predictable: if a.toml and b.toml share an id, a.toml is kept.
  std::ranges::sort(paths,
                    [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return paths;
}

const Theme* find_builtin(std::string_view id) {
  for (const Theme& theme : builtin_themes()) {
    if (theme.id == id) return &theme;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> ThemeStore::load(const fs::path& folder) {
  std::vector<fs::path> paths = theme_paths(folder);

  // Held to the end, reading and logging included, so a lookup never sees a
  // half-built list.
  std::unique_lock lock(mutex_);
  // Built aside, so a failure half-way leaves the published list as it was.
  std::vector<const Theme*> fresh;
  std::vector<std::string> problems;
  for (const fs::path& path : paths) {
    // import_theme's check_loaded finds its own file's problem by this name and ": ", so both
    // places must convert and format it alike.
    std::string file = base::utf8_lossy(path.filename().native());
    auto text = detail::read_theme_file(path);
    if (!text) {
      problems.push_back(fmt::format("{}: {}", file, text.error().chain()));
      continue;
    }
    auto theme = parse_theme(*text, ThemeOrigin::User);
    if (!theme) {
      problems.push_back(fmt::format("{}: {}", file, theme.error().chain()));
      continue;
    }
    // Checked against the new list, not user_themes_, or every unchanged theme would clash with
    // itself on a reload.
    bool taken = find_builtin(theme->id) != nullptr ||
                 std::ranges::any_of(fresh, [&](const Theme* t) { return t->id == theme->id; });
    if (taken) {
      problems.push_back(
          fmt::format("{}: another theme is called {}", file, base::quoted(theme->id)));
      continue;
    }
    // keep searches the previous list, so user_themes_ must stay untouched until the loop is done.
    fresh.push_back(keep(std::move(*theme), user_themes_));
  }
  auto log = logging::logger("marlinth_config::themes");
  for (const std::string& problem : problems)
    log->warn("a theme of yours doesn't read: {}", problem);
  user_themes_ = std::move(fresh);
  return problems;
}

// Needs mutex_ held exclusively, as load does. Only the last published list is searched, so a
// theme that was gone for one load gets a new record when it returns.
const Theme* ThemeStore::keep(Theme theme, const std::vector<const Theme*>& old) {
  auto same = std::ranges::find_if(old, [&](const Theme* t) { return *t == theme; });
  if (same != old.end()) return *same;
  // Growing the vector moves the unique_ptrs, not the themes, so pointers already handed out stay
  // valid.
  records_.push_back(std::make_unique<const Theme>(std::move(theme)));
  return records_.back().get();
}

std::vector<const Theme*> ThemeStore::list() const {
  std::vector<const Theme*> themes;
  for (const Theme& theme : builtin_themes()) themes.push_back(&theme);
  std::shared_lock lock(mutex_);
  themes.insert(themes.end(), user_themes_.begin(), user_themes_.end());
  return themes;
}

// A built-in id is answered before locking, so it does not wait for a running load.
const Theme* ThemeStore::find(std::string_view id) const {
  if (const Theme* theme = find_builtin(id)) return theme;
  std::shared_lock lock(mutex_);
  auto it = std::ranges::find_if(user_themes_, [&](const Theme* t) { return t->id == id; });
  return it == user_themes_.end() ? nullptr : *it;
}

fs::path themes_dir(const fs::path& config_path) {
  return config_path.parent_path() / "themes";
}

namespace {

// Never destroyed: references handed out must outlive every static destructor.
ThemeStore& process_store() {
  static ThemeStore* store = new ThemeStore;
  return *store;
}

}  // namespace

std::vector<std::string> load_themes(const fs::path& folder) {
  return process_store().load(folder);
}

std::vector<const Theme*> list_themes() {
  return process_store().list();
}

const Theme* find_theme(std::string_view id) {
  return process_store().find(id);
}

}  // namespace marlinth::config
