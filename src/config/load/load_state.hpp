#pragma once
// The records of one load of the settings: the request a caller makes, the
// answer it gets back (and may hand to the next load as the previous
// result), and the state the file-layer, entry-list and policy readers fill
// while the load runs.
//
// Invariants:
// - Stored TOML values carry no decoration: the white space and comments
//   around a value in its file are stripped before it is stored.
// - Maps are ordered by key: dotted keys by their bytes, paths by their
//   components.
// - Problems are only ever appended (push_problem), never removed or
//   reordered.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/load/policy_source.hpp"
#include "config/load/problem.hpp"
#include "config/settings/config.hpp"
#include "toml/value.hpp"

namespace marlinth::config {

// A value one file gave, with the line where it starts.
struct FileValue {
  toml::Value value;
  uint64_t line = 1;
};

// Where a value in effect came from.
struct ValueOrigin {
  std::filesystem::path file;
  uint64_t line = 1;
  friend bool operator==(const ValueOrigin&, const ValueOrigin&) = default;
};

using SettingValues = std::map<std::string, toml::Value>;
using FileValues = std::map<std::string, FileValue>;
using ValuesByFile = std::map<std::filesystem::path, FileValues>;
using Origins = std::map<std::string, ValueOrigin>;
using LockedValues = std::map<std::string, LockedValue>;

enum class SafeMode : bool { Off, On };

struct LoadRequest {
  std::filesystem::path path;
  PolicySource policy;
  // On: the settings file is not applied, only its text is read.
  SafeMode safe_mode = SafeMode::Off;
};

struct LoadedConfig {
  Config config;
  std::filesystem::path path;
  // The settings file and its includes in reading order, then (after a
  // carry-over) the previous load's files not yet listed, then the policy
  // files read.
  std::vector<std::filesystem::path> files;
  std::vector<ConfigProblem> problems;
  // The settings file's text whenever it could be read.
  std::optional<std::string> text;
  Origins origins;
  LockedValues policy;
  // What the files say, policy values not applied.
  SettingValues values;
  ValuesByFile values_by_file;
  bool file_exists = false;
  SafeMode safe_mode = SafeMode::Off;
};

struct LayerState {
  // Each file the load tried to read, as named, first meeting only.
  std::vector<std::filesystem::path> files;
  std::vector<ConfigProblem> problems;
  // Canonical paths of the files being read, the settings file first.
  std::vector<std::filesystem::path> include_stack;
  std::vector<Profile> profiles;
  std::vector<ShellEntry> shells;
  std::vector<AiModel> ai_models;
  std::vector<McpServer> mcp_servers;
  std::vector<Trigger> triggers;
  std::vector<SavedHost> hosts;
  std::vector<Snippet> snippets;
  std::vector<WorkspaceTemplate> workspaces;
  std::optional<std::string> text;
  // Source of each file's last good values; null on a first load.
  const LoadedConfig* previous = nullptr;
  ValuesByFile values_by_file;
  SettingValues values;
  Origins origins;
  // False once a file could not be read (other than a missing settings
  // file) or did not parse.
  bool all_files_read = true;
};

using Position = std::optional<std::pair<uint64_t, uint64_t>>;

void push_problem(LayerState& state, Severity severity, const std::filesystem::path& file,
                  Position position, std::optional<std::string_view> key, std::string message);

}  // namespace marlinth::config
