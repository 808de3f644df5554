/*
 * Finds the home folder and translates between "~" forms and full paths. expand_home goes from
 * typed text to a path and request_folder adds the demand that it be absolute, while tilde_path
 * goes the other way for display. Comparisons work on the pieces components() yields, by text
 * alone: links are not followed and ".." is not resolved.
 */
#include "git/home.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/trim.hpp"
#include "base/utf8.hpp"

namespace marlinth::git {
namespace {

// The path's components: "/" first for an absolute path, then every
// non-empty part but "." (a leading "." of a relative path is kept).
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  // The root is a component of its own, so "/a" and "a" differ. "/a//./b/" yields "/", "a", "b".
  if (path.starts_with('/')) parts.emplace_back("/");
  while (!path.empty()) {
    const size_t end = path.find('/');
    const std::string_view part = path.substr(0, end);
    if (!part.empty() && (part != "." || parts.empty())) parts.push_back(part);
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return parts;
}

std::optional<std::string> user_database_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size, hence the fallback.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    // Entries this long are rare; a megabyte bounds the growth.
    if (buffer.size() >= (1u << 20)) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
  // A user without an entry and a failed lookup both leave `found` null.
  if (found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  // pw_dir points into `buffer`, so the text is copied before the buffer goes.
  return std::string(found->pw_dir);
}

}  // namespace

std::optional<std::string> home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home);
  return user_database_home();
}

std::string expand_home(std::string_view text) {
  text = base::trim_white_space(text);
  const bool tilde_form = text == "~" || text.starts_with("~/") || text.starts_with("~\\");
  if (!tilde_form) return std::string(text);
  auto home = home_folder();
  if (!home) return std::string(text);
  std::string_view rest = text.substr(1);
  while (rest.starts_with('/') || rest.starts_with('\\')) rest.remove_prefix(1);
  if (rest.empty()) return *home;
  std::string expanded = *home;
  // With home "/home/u", "~//x" becomes "/home/u/x"; with home "/" no second slash is added.
  if (!expanded.ends_with('/')) expanded += '/';
  expanded += rest;
  return expanded;
}

std::string tilde_path(std::string_view path) {
  const auto home = home_folder();
  if (home) {
    const auto home_parts = components(*home);
    const auto parts = components(path);
    // The size test must come first, because std::equal reads as many parts from the path as the
    // home folder has. With home "/home/u", "/home/u/a" is shown as "~/a", while "/home/ub"
    // differs in its third part.
    if (parts.size() >= home_parts.size() &&
        std::equal(home_parts.begin(), home_parts.end(), parts.begin())) {
      std::string shown = "~";
      for (size_t i = home_parts.size(); i < parts.size(); ++i) {
        shown += '/';
        shown += parts[i];
      }
      return base::utf8_lossy(shown);
    }
  }
  return base::utf8_lossy(path);
}

bool same_path(std::string_view a, std::string_view b) {
  return components(a) == components(b);
}

std::strong_ordering compare_paths(std::string_view a, std::string_view b) {
  const auto left = components(a);
  const auto right = components(b);
  // "/a/b" sorts before "/a-b" here, since "a" is a prefix of "a-b"; comparing whole strings would
  // reverse them, as "-" precedes "/".
  return std::lexicographical_compare_three_way(left.begin(), left.end(), right.begin(),
                                                right.end());
}

std::expected<std::string, GitError> request_folder(std::string_view text) {
  std::string folder = expand_home(text);
  // "~/x" with an unknown home folder is still unexpanded and is refused here too.
  if (!folder.starts_with('/')) return std::unexpected(GitError::no_folder(folder));
  return folder;
}

}  // namespace marlinth::git
