#pragma once
// Loading real files the way the programs do, with no policy unless a test
// names one, and reading the answer back in the forms tests compare.

#include <filesystem>
#include <string>
#include <vector>

#include "config/load/loader.hpp"

namespace marlinth::config::testing {

inline LoadedConfig load(const std::filesystem::path& path, const LoadedConfig* previous = nullptr,
                         PolicySource policy = PolicySource::off(),
                         SafeMode safe_mode = SafeMode::Off) {
  return load_config(LoadRequest{path, std::move(policy), safe_mode}, previous);
}

// Each problem's one-line form.
inline std::vector<std::string> problem_lines(const LoadedConfig& loaded) {
  std::vector<std::string> lines;
  for (const ConfigProblem& problem : loaded.problems) lines.push_back(to_string(problem));
  return lines;
}

}  // namespace marlinth::config::testing
