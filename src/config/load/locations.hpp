#pragma once
// Where the settings file, the per-user state folder and the administrator's
// policy file are.
//
// The rules read environment variables and nothing else: they never touch the
// file system, create nothing and cache nothing, so a change of the
// environment is seen by the next call. Paths are raw bytes, taken as the
// environment holds them (never normalised or made absolute). A variable
// that is set but empty counts as unset.
//
// The XDG base directory rules say a relative XDG_CONFIG_HOME or
// XDG_STATE_HOME is invalid and must be ignored; honouring one would make a
// program started inside a cloned repository read settings from that
// repository. So both fall through to HOME. MARLINTH_CONFIG and
// MARLINTH_STATE_DIR stay the explicit way to name any path, relative ones
// included.

#include <filesystem>
#include <optional>
#include <vector>

namespace marlinth::config {

// The administrator's policy file.
inline constexpr const char* kSystemPolicyFile = "/etc/marlinth/policy.toml";

// The settings file: MARLINTH_CONFIG, else default_config_path().
std::optional<std::filesystem::path> config_path();
// The settings file when MARLINTH_CONFIG is not used: xdg_config_path(), else
// HOME/.config/marlinth/config.toml; none without a home folder.
std::optional<std::filesystem::path> default_config_path();
// XDG_CONFIG_HOME/marlinth/config.toml when XDG_CONFIG_HOME is absolute.
std::optional<std::filesystem::path> xdg_config_path();

// The state folder: MARLINTH_STATE_DIR, else default_state_dir().
std::optional<std::filesystem::path> state_dir();
// XDG_STATE_HOME/marlinth when XDG_STATE_HOME is absolute, else
// HOME/.local/state/marlinth; none without a home folder.
std::optional<std::filesystem::path> default_state_dir();

// The system's policy files, in reading order.
std::vector<std::filesystem::path> policy_files();

}  // namespace marlinth::config
