/*
 * Resolves the settings file and state folder by trying sources in turn: the program's own
 * variable, then an absolute XDG base, then HOME, with no path when all of them fail. The default_
 * functions skip the first source. Only strings are joined, so a returned path need not exist.
 */
#include "config/load/locations.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  // Copied, because a later change of the environment can invalidate the pointer getenv gave.
  return std::string(value);
}

// An XDG base folder is only honoured when absolute.
std::optional<std::string> absolute_env(const char* name) {
  auto value = non_empty_env(name);
  // front() is valid here, as non_empty_env never returns an empty string.
  if (!value || value->front() != '/') return std::nullopt;
  return value;
}

// One "/" between base and component, none after a base ending in "/".
std::string join(std::string base, std::string_view component) {
  // A HOME of "/" gives "/.config/marlinth/config.toml", not a path starting with two slashes.
  if (!base.empty() && base.back() != '/') base += '/';
  base += component;
  return base;
}

}  // namespace

std::optional<fs::path> config_path() {
  if (auto named = non_empty_env("MARLINTH_CONFIG")) return fs::path(*named);
  return default_config_path();
}

std::optional<fs::path> default_config_path() {
  if (auto xdg = xdg_config_path()) return xdg;
  auto home = non_empty_env("HOME");
  if (!home) return std::nullopt;
  return fs::path(join(*home, ".config/marlinth/config.toml"));
}

std::optional<fs::path> xdg_config_path() {
  auto base = absolute_env("XDG_CONFIG_HOME");
  if (!base) return std::nullopt;
  return fs::path(join(join(*base, "marlinth"), "config.toml"));
}

std::optional<fs::path> state_dir() {
  if (auto named = non_empty_env("MARLINTH_STATE_DIR")) return fs::path(*named);
  return default_state_dir();
}

std::optional<fs::path> default_state_dir() {
  if (auto xdg = absolute_env("XDG_STATE_HOME")) return fs::path(join(*xdg, "marlinth"));
  auto home = non_empty_env("HOME");
  if (!home) return std::nullopt;
  return fs::path(join(*home, ".local/state/marlinth"));
}

std::vector<fs::path> policy_files() {
  // Fixed in the program, so no environment variable can move the policy.
  return {fs::path(kSystemPolicyFile)};
}

}  // namespace marlinth::config
