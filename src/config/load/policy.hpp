#pragma once
// The administrator's policy: TOML files whose settings are locked for every
// user of the computer. The loader puts each locked value over whatever the
// user's files say.
//
// A policy file holds one table per settings section with `field = value`
// pairs (dotted keys and inline tables are the same thing in TOML); deeper
// tables and entry lists cannot be locked. Each value gets the same check as
// any other; a refused one locks the setting at its default.
//
// Failing closed: a system policy file that is not owned by root, or that
// others may change, is ignored with a warning; a policy file that exists
// but cannot be read or parsed locks `ai.enabled` at false, so a broken
// policy never leaves on what it may have meant to switch off.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/load/load_state.hpp"
#include "config/load/policy_source.hpp"
#include "config/load/problem.hpp"
#include "toml/value.hpp"

namespace marlinth::config {

struct PolicyLayer {
  // Each names its policy file.
  std::vector<ConfigProblem> problems;
  // The policy files read, in reading order.
  std::vector<std::filesystem::path> files;
  // A later file's value for a key replaces an earlier one.
  LockedValues locked;
};

enum class PolicyOrigin : bool {
  // Named by the caller: no ownership check.
  Given,
  // The system's file: a missing one is normal; it must be root's.
  System,
};

PolicyLayer apply_policies(const PolicySource& source);

void apply_policy_file(PolicyLayer& layer, const std::filesystem::path& path, PolicyOrigin origin);

// Judges and locks one dotted key; `position` is that of the value.
void apply_policy_value(PolicyLayer& layer, std::string_view key, const toml::Value& value,
                        std::string_view source, const std::filesystem::path& path,
                        Position position);

// None when the file may be trusted: owned by root and closed to writing by
// group and others (links followed; the folder is not examined).
std::optional<std::string> check_policy_file_owner(const std::filesystem::path& path);

}  // namespace marlinth::config
