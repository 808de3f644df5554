#pragma once
// Judging the settings of one file's section tables against the catalog:
// each field is looked up by its dotted key, its value checked, and the
// acceptable ones kept with their line until the file commits them.
//
// A refused value falls back to the value the same file gave at the previous
// load (its "last good value"), else is left to the layers below and the
// defaults; either way the problem says which.

#include <filesystem>
#include <string>
#include <string_view>

#include "config/load/load_state.hpp"
#include "toml/table.hpp"

namespace marlinth::config {

struct SectionJudge {
  LayerState& state;
  const std::filesystem::path& path;
  std::string_view text;
  // What this file gave at the previous load.
  FileValues last_good;
  // What this file gives now.
  FileValues accepted;

  // Judges every field of the top-level table `name` (a header table or an
  // inline table) in document order.
  void section(const toml::Key& name, const toml::Item& table);
};

// The file's values of the previous load; empty on a first load.
FileValues last_good_values(const LayerState& state, const std::filesystem::path& path);

// "there's no setting {}; did you mean {}?", or without the question when
// the catalog has nothing to propose.
std::string unknown_setting_message(std::string_view key);

}  // namespace marlinth::config
