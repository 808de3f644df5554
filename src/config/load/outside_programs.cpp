#include "config/load/outside_programs.hpp"
#include "config/load/kept_outside_programs.hpp"

#include <algorithm>

#include "config/load/loader.hpp"
#include "config/load/locations.hpp"

namespace marlinth::config {
namespace {

// Problems that can hide the setting: a file (or an included one) that could
// not be read or parsed, and a bad control table or value. Others, such as a
// bad font size, leave it as written.
bool hides_the_setting(const ConfigProblem& problem) {
  if (problem.severity != Severity::Error) return false;
  if (!problem.key) return true;
  const std::string& key = *problem.key;
  return key == "include" || key == "control" || key.starts_with("control.");
}

OutsideProgramsRead read_from(const std::optional<std::filesystem::path>& path) {
  OutsideProgramsRead read;
  if (!path) return read;
  const LoadedConfig loaded =
      load_config(LoadRequest{*path, PolicySource::system(), SafeMode::Off}, nullptr);
  read.value = OutsidePrograms{loaded.config.control.outside_programs, std::nullopt};
  if (!read.value.allowed) {
    const auto hiding = std::ranges::find_if(loaded.problems, hides_the_setting);
    if (hiding != loaded.problems.end()) read.value.unread = to_string(*hiding);
  }
  // Each file once: every connection of the coordinator and the session host
  // stamps them all again.
  read.files = loaded.files;
  const auto add = [&read](std::filesystem::path file) {
    if (std::ranges::find(read.files, file) == read.files.end())
      read.files.push_back(std::move(file));
  };
  add(*path);
  for (auto& policy : policy_files()) add(std::move(policy));
  return read;
}

}  // namespace

OutsidePrograms read_outside_programs() {
  return read_from(config_path()).value;
}

OutsideProgramsRead read_outside_programs_and_files() {
  return read_from(config_path());
}

}  // namespace marlinth::config
