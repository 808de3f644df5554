#include "config/load/outside_programs.hpp"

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

}  // namespace

OutsidePrograms read_outside_programs() {
  auto path = config_path();
  if (!path) return {};
  const LoadedConfig loaded =
      load_config(LoadRequest{*path, PolicySource::system(), SafeMode::Off}, nullptr);
  OutsidePrograms read{loaded.config.control.outside_programs, std::nullopt};
  if (read.allowed) return read;
  const auto hiding = std::ranges::find_if(loaded.problems, hides_the_setting);
  if (hiding != loaded.problems.end()) read.unread = to_string(*hiding);
  return read;
}

}  // namespace marlinth::config
