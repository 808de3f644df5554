#include "cli/new_pane_checks.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "config/load/loader.hpp"
#include "config/load/locations.hpp"

namespace marlinth::cli {
namespace {

namespace fs = std::filesystem;

// The folder the session host will start in for `cwd`: "~" and "~/..." from
// the home folder, anything else as written.
fs::path folder_meant(const std::string& cwd) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return cwd;
  if (cwd == "~" || cwd == "~/") return home;
  if (cwd.starts_with("~/")) return fs::path(home) / cwd.substr(2);
  return cwd;
}

bool is_executable_file(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// A program called `name` on the search path or listed in /etc/shells.
bool program_exists(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return false;
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (true) {
      const size_t colon = rest.find(':');
      const std::string_view dir = rest.substr(0, colon);
      if (!dir.empty() && is_executable_file(fs::path(dir) / name)) return true;
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  std::ifstream listed("/etc/shells");
  for (std::string line; std::getline(listed, line);) {
    if (!line.starts_with('/')) continue;
    if (fs::path(line).filename() == name && is_executable_file(line)) return true;
  }
  return false;
}

// The ID a `[[shells]]` entry named `name` gets when it has none: its letters
// and digits in lower case, every other run of characters one "-". Only
// plain ASCII names are worked out; none for the rest.
std::optional<std::string> ascii_id_from_name(std::string_view name) {
  std::string id;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    } else if (!id.empty() && id.back() != '-') {
      id.push_back('-');
    }
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  return id;
}

// Whether the settings hold an entry for `id`; an entry whose ID can't be
// worked out here counts as one, so that no shell of the user's is refused.
bool in_settings(const std::string& id) {
  const auto path = config::config_path();
  if (!path) return false;
  const config::LoadedConfig loaded = config::load_config(
      config::LoadRequest{*path, config::PolicySource::system(), config::SafeMode::Off});
  return std::ranges::any_of(loaded.config.shells, [&](const config::ShellEntry& entry) {
    if (!entry.id.empty()) return entry.id == id;
    const auto from_name = ascii_id_from_name(entry.name);
    return !from_name || *from_name == id;
  });
}

bool shell_exists(const std::string& id) {
  if (const size_t colon = id.find(':'); colon != std::string::npos) {
    if (is_executable_file(id.substr(colon + 1))) return true;
  } else if (program_exists(id)) {
    return true;
  }
  return in_settings(id);
}

}  // namespace

base::Result<void> check_new_pane(NewPaneArgs& parsed) {
  if (parsed.cwd) {
    fs::path meant = folder_meant(*parsed.cwd);
    std::error_code error;
    if (!fs::is_directory(meant, error)) {
      return std::unexpected(cli_error(CliError::NoSuchFolder, base::quoted(*parsed.cwd)));
    }
    if (meant.is_relative()) {
      const fs::path absolute = fs::absolute(meant, error);
      if (error) return std::unexpected(cli_error(CliError::FolderUnreadable));
      parsed.cwd = base::utf8_lossy(absolute.lexically_normal().native());
      parsed.folder = parsed.cwd;
    }
  }
  if (parsed.shell && !shell_exists(*parsed.shell)) {
    return std::unexpected(cli_error(CliError::NoSuchShell, base::quoted(*parsed.shell)));
  }
  return {};
}

}  // namespace marlinth::cli
