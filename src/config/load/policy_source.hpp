#pragma once
// Which administrator's policy files a load applies, and what a locked
// setting holds.

#include <filesystem>
#include <string>
#include <vector>

#include "toml/value.hpp"

namespace marlinth::config {

enum class PolicyKind : uint8_t {
  // policy_files(): what every program of the system asks for.
  System,
  // `files`, read in list order; no ownership check is made on them.
  Files,
  // No policy at all.
  Off,
};

struct PolicySource {
  PolicyKind kind = PolicyKind::System;
  std::vector<std::filesystem::path> files;

  static PolicySource system() { return {PolicyKind::System, {}}; }
  static PolicySource given(std::vector<std::filesystem::path> paths) {
    return {PolicyKind::Files, std::move(paths)};
  }
  static PolicySource off() { return {PolicyKind::Off, {}}; }
};

struct LockedValue {
  // Without decoration (no white space or comment around it).
  toml::Value value;
  // The policy file's path as text.
  std::string source;
};

}  // namespace marlinth::config
