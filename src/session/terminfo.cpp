/*
 * Picks the TERM for a program and finds terminfo entries by testing for files. choose_term
 * searches only for "auto" with shell integration on, through the folders terminfo_dirs gathers
 * from the environment at each call. find_terminfo does the file tests for both the full search
 * and the one limited to the system folders.
 */
#include "session/terminfo.hpp"

#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::session {
namespace {

constexpr size_t kMaxTermName = 64;

const std::vector<std::filesystem::path>& system_dirs() {
  static const std::vector<std::filesystem::path> dirs{"/etc/terminfo", "/lib/terminfo",
                                                       "/usr/share/terminfo", "/usr/lib/terminfo"};
  return dirs;
}

// An empty variable counts as unset: an empty HOME would otherwise yield the relative folder
// ".terminfo". The view points into the environment, so use it before the variable can change.
std::optional<std::string_view> nonempty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string_view(value);
}

bool regular_file_at(const std::filesystem::path& path) {
  // With an error code the test doesn't throw; a folder that can't be read counts as having no
  // entry and the search goes on.
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored);
}

}  // namespace

bool valid_term_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxTermName) return false;
  for (char c : name) {
    // Plain ranges, since isalnum would depend on the locale.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::filesystem::path> terminfo_dirs() {
  std::vector<std::filesystem::path> dirs;
  if (auto terminfo = nonempty_env("TERMINFO")) dirs.emplace_back(*terminfo);
  if (auto home = nonempty_env("HOME")) dirs.push_back(std::filesystem::path(*home) / ".terminfo");
  if (auto list = nonempty_env("TERMINFO_DIRS")) {
    std::string_view rest = *list;
    for (;;) {
      size_t colon = rest.find(':');
      // Empty entries are skipped: "/a::/b" gives /a and /b. Without a colon left, substr takes
      // the whole rest, so the last entry needs no case of its own.
      if (std::string_view entry = rest.substr(0, colon); !entry.empty()) dirs.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  dirs.insert(dirs.end(), system_dirs().begin(), system_dirs().end());
  dirs.emplace_back("/usr/local/share/terminfo");
  dirs.emplace_back("/opt/homebrew/share/terminfo");
  return dirs;
}

bool find_terminfo(const std::vector<std::filesystem::path>& folders, std::string_view name) {
  if (name.empty()) return false;
  size_t end = 0;
  // next_char moves `end` past the first character, which may take several bytes. For "xterm" each
  // folder is tried with x/xterm and 78/xterm.
  char32_t first = base::next_char(name, end);
  std::string letter(name.substr(0, end));
  std::string hex = fmt::format("{:x}", static_cast<uint32_t>(first));
  for (const auto& folder : folders) {
    if (regular_file_at(folder / letter / name) || regular_file_at(folder / hex / name))
      return true;
  }
  return false;
}

bool terminfo_found(std::string_view name) {
  return find_terminfo(terminfo_dirs(), name);
}

bool terminfo_in_system_dirs(std::string_view name) {
  return find_terminfo(system_dirs(), name);
}

std::string choose_term(const std::optional<std::string>& term, ShellIntegration integration) {
  if (!term) return std::string(kDefaultTerm);
  if (*term == "auto") {
    bool own = integration == ShellIntegration::On && terminfo_found(kOwnTerm);
    return std::string(own ? kOwnTerm : kDefaultTerm);
  }
  // A name given outright is checked for its spelling only, not for an installed entry.
  if (valid_term_name(*term)) return *term;
  logging::logger("marlinth_session::start")
      ->warn("{} can't be a TERM; using {}", base::quoted(*term), kDefaultTerm);
  return std::string(kDefaultTerm);
}

}  // namespace marlinth::session
