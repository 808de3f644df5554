/*
 * Builds one settings answer in layers: file values gathered into a LayerState, the previous
 * load's values in their place when a file failed, then policy values on top. load_config drives
 * this order, and read_settings turns the merged map into a Config, first as a whole and, when
 * that fails, again without the values that fail alone. Problems from each stage gather in the
 * same state, which is moved into the answer only at the end.
 */
#include "config/load/loader.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>

#include "config/load/file_layer.hpp"
#include "config/load/policy.hpp"
#include "config/load/text_file.hpp"
#include "config/themes/theme_store.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;

// A load whose files could not all be read keeps the previous settings whole:
// half of a set of files is not a state the user ever wrote.
void carry_over(LayerState& state, const LoadedConfig& previous) {
  // Assigning instead of merging discards the values and lists this load had gathered. Its
  // problems and text are left alone, so the answer still shows what failed.
  state.values = previous.values;
  state.origins = previous.origins;
  state.values_by_file = previous.values_by_file;
  state.profiles = previous.config.profiles;
  state.shells = previous.config.shells;
  state.ai_models = previous.config.ai_models;
  state.mcp_servers = previous.config.mcp_servers;
  state.triggers = previous.config.triggers;
  state.hosts = previous.config.hosts;
  state.snippets = previous.config.snippets;
  state.workspaces = previous.config.workspaces;
  // Files of the previous load stay listed even if this load never reached them, because the kept
  // values still depend on them.
  for (const fs::path& file : previous.files) {
    if (std::ranges::find(state.files, file) == state.files.end()) state.files.push_back(file);
  }
}

void take_entry_lists(Config& config, LayerState& state) {
  config.profiles = std::move(state.profiles);
  config.shells = std::move(state.shells);
  config.ai_models = std::move(state.ai_models);
  config.mcp_servers = std::move(state.mcp_servers);
  config.triggers = std::move(state.triggers);
  config.hosts = std::move(state.hosts);
  config.snippets = std::move(state.snippets);
  config.workspaces = std::move(state.workspaces);
}

// Every value was checked when it was read, but one carried over from an
// earlier load can stop fitting (its user theme was deleted since). Such a
// value falls back to its default alone: the rest of the settings and the
// administrator's locks stay.
void drop_values_that_no_longer_fit(SettingValues& settings, LayerState& state,
                                    const fs::path& settings_path) {
  for (auto it = settings.begin(); it != settings.end();) {
    // Testing each pair in a document of its own finds values that are bad by themselves; two that
    // only clash with each other both pass and are left to the second check in read_settings.
    auto alone = Config::from_document({{it->first, it->second}});
    if (alone) {
      ++it;
      continue;
    }
    auto origin = state.origins.find(it->first);
    const fs::path& file = origin != state.origins.end() ? origin->second.file : settings_path;
    push_problem(state, Severity::Error, file, std::nullopt, it->first,
                 fmt::format("the settings don't fit together ({}); using the default for {}",
                             alone.error().chain(), it->first));
    it = settings.erase(it);
  }
}

Config read_settings(LayerState& state, SettingValues settings, const fs::path& path) {
  auto config = Config::from_document(settings);
  if (!config) {
    const std::string message = config.error().chain();
    drop_values_that_no_longer_fit(settings, state, path);
    config = Config::from_document(settings);
    if (!config) {
      push_problem(
          state, Severity::Error, path, std::nullopt, std::nullopt,
          fmt::format("the settings don't fit together ({}); using the defaults", message));
      return Config::defaults();
    }
  }
  take_entry_lists(*config, state);
  return std::move(*config);
}

}  // namespace

LoadedConfig load_config(const LoadRequest& request, const LoadedConfig* previous) {
  struct stat info {};
  const bool file_exists = ::stat(request.path.c_str(), &info) == 0;

  LayerState state;
  state.previous = previous;
  // Safe mode leaves the value maps empty and all_files_read true, so no carry-over follows and
  // only policy values sit over the defaults.
  if (request.safe_mode == SafeMode::On) {
    if (auto text = read_text_file(request.path)) state.text = std::move(*text);
  } else {
    // Themes come first because a value can depend on a user theme, and values are checked as the
    // file is read.
    load_themes(themes_dir(request.path));
    load_file_layer(state, request.path, FileRole::Main, 0);
  }
  if (previous != nullptr && !state.all_files_read) carry_over(state, *previous);

  PolicyLayer policy = apply_policies(request.policy);
  state.problems.insert(state.problems.end(), std::make_move_iterator(policy.problems.begin()),
                        std::make_move_iterator(policy.problems.end()));
  state.files.insert(state.files.end(), policy.files.begin(), policy.files.end());

  // A copy, so that state.values stays free of policy values for loaded.values.
  SettingValues settings = state.values;
  for (const auto& [key, locked] : policy.locked) settings.insert_or_assign(key, locked.value);

  LoadedConfig loaded;
  // Has to run before the moves below: it can add problems and looks up origins in the state.
  loaded.config = read_settings(state, std::move(settings), request.path);
  loaded.path = request.path;
  loaded.files = std::move(state.files);
  loaded.problems = std::move(state.problems);
  loaded.text = std::move(state.text);
  loaded.origins = std::move(state.origins);
  loaded.policy = std::move(policy.locked);
  loaded.values = std::move(state.values);
  loaded.values_by_file = std::move(state.values_by_file);
  loaded.file_exists = file_exists;
  loaded.safe_mode = request.safe_mode;
  return loaded;
}

}  // namespace marlinth::config
