// Putting an imported theme into the themes folder without replacing,
// shadowing or half-writing any theme.
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <system_error>

#include "base/file_lock.hpp"
#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "config/edit/write_file.hpp"
#include "config/themes/theme_file.hpp"
#include "config/themes/theme_file_read.hpp"
#include "config/themes/theme_import.hpp"
#include "config/themes/theme_store.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;

// Ids tried, "{id}" then "{id}-2" up to "{id}-1000": a folder holding a
// thousand themes of one name is no folder a person keeps, and each try may
// read a file, so the search stops there.
constexpr int kMaxIdTries = 1000;

// The name import gives the source: its last component, "" for none (a
// root, or a path ending in "." or "..").
std::string source_file_name(const fs::path& source) {
  const fs::path name = source.filename();
  if (name == "." || name == "..") return {};
  return base::utf8_lossy(name.native());
}

[[nodiscard]] base::Result<std::string> read_source(const fs::path& source) {
  auto bytes = detail::read_bounded_file(source);
  if (bytes) return base::utf8_lossy(*bytes);
  if (bytes.error().is(ThemeError::NotRegularFile) || bytes.error().is(ThemeError::TooBig)) {
    return std::unexpected(ThemeImportError::NotThemeFile);
  }
  return std::unexpected(std::move(bytes.error()));
}

enum class Candidate { Free, Same, Taken };

// Whether `path` can take `converted`: nothing there and no theme with its
// id (Free), exactly its text there and the id finding that theme (Same),
// or anything else (Taken).
[[nodiscard]] base::Result<Candidate> check_candidate(const fs::path& path,
                                                      const ConvertedTheme& converted,
                                                      const Theme& theme) {
  const Theme* known = find_theme(converted.id);
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT) return std::unexpected(base::os_error(errno));
    return known == nullptr ? Candidate::Free : Candidate::Taken;
  }
  auto existing = detail::read_theme_file(path);
  const bool same = existing && *existing == converted.text;
  return same && (known == nullptr || *known == theme) ? Candidate::Same : Candidate::Taken;
}

// Whether the store, reloaded, finds `theme` under its id; else the store's
// problem with its file, or what the id finds instead.
[[nodiscard]] base::Status check_loaded(const fs::path& themes_folder, const fs::path& path,
                                        const Theme& theme) {
  const std::vector<std::string> problems = load_themes(themes_folder);
  const Theme* found = find_theme(theme.id);
  if (found != nullptr && *found == theme) return {};
  const std::string prefix = base::utf8_lossy(path.filename().native()) + ": ";
  for (const std::string& problem : problems) {
    if (problem.starts_with(prefix)) {
      return std::unexpected(base::Error(fmt::format("the themes folder refused it: {}", problem)));
    }
  }
  return std::unexpected(base::Error(
      fmt::format("the themes folder gives another theme for {}", base::quoted(theme.id))));
}

}  // namespace

base::Result<ImportedTheme> import_theme(const fs::path& source, const fs::path& themes_folder) {
  const std::string file_name = source_file_name(source);
  auto text = read_source(source);
  if (!text) return std::unexpected(std::move(text.error()));
  auto foreign = detail::read_foreign_theme(*text, file_name);
  if (!foreign) return std::unexpected(std::move(foreign.error()));

  std::error_code error;
  fs::create_directories(themes_folder, error);
  if (error) return std::unexpected(base::os_error(error.value()));
  // Choosing a free id and writing its file is one change of the folder: an
  // import running meanwhile must not take the same id between the two.
  auto lock =
      base::lock_file(themes_folder.has_filename() ? themes_folder : themes_folder.parent_path());
  if (!lock) return std::unexpected(std::move(lock.error()));
  // The user's themes of other files must be known to keep their ids.
  (void)load_themes(themes_folder);

  const std::string first_id = theme_id_from_name(foreign->name);
  for (int n = 1; n <= kMaxIdTries;) {
    std::string id = n == 1 ? first_id : fmt::format("{}-{}", first_id, n);
    auto converted = detail::compose_theme(*foreign, id, file_name);
    if (!converted) return std::unexpected(std::move(converted.error()));
    auto theme = parse_theme(converted->text, ThemeOrigin::User);
    if (!theme) return std::unexpected(std::move(theme.error()));
    const fs::path path = themes_folder / (id + ".toml");

    auto candidate = check_candidate(path, *converted, *theme);
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    if (*candidate == Candidate::Taken) {
      ++n;
      continue;
    }
    bool placed = false;
    if (*candidate == Candidate::Free) {
      auto written = edit::write_new_file(path, converted->text);
      if (!written) return std::unexpected(std::move(written.error()));
      // Something took the name meanwhile: look at this id again.
      if (*written == edit::Placed::No) continue;
      placed = true;
    }
    if (auto loaded = check_loaded(themes_folder, path, *theme); !loaded) {
      // A theme of ours the store refuses is taken back; one that was
      // already there stays.
      if (placed) {
        ::unlink(path.c_str());
        (void)load_themes(themes_folder);
      }
      return std::unexpected(std::move(loaded.error()));
    }
    return ImportedTheme{
        .id = std::move(converted->id),
        .name = std::move(converted->name),
        .text = std::move(converted->text),
        .format = std::move(converted->format),
        .dark = converted->dark,
        .path = path,
    };
  }
  return std::unexpected(base::Error(fmt::format("every id from {} to {}-{} is taken",
                                                 base::quoted(first_id), first_id, kMaxIdTries)));
}

}  // namespace marlinth::config
