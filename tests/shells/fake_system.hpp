/*
 * Answers the ShellSystem questions from plain containers that a test fills before it calls the
 * code under test. Lookups that find nothing give nullopt, false or an empty list, so a test only
 * states what exists. Program runs are also recorded, under a lock, and can be read back with
 * runs().
 */
#pragma once
// A made-up machine for discovery and the Clink search: variables, files,
// folders, registry values and program outputs are whatever a test puts in.
// Paths are compared exactly; nothing touches the real file system.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "shells/shell_system.hpp"

namespace marlinth::shells::testing {

class FakeSystem : public ShellSystem {
 public:
  // std::less<> lets find and contains take a string_view without building a std::string.
  std::map<std::string, std::string, std::less<>> env;
  std::set<std::string, std::less<>> files;
  // Independent of files: adding a file does not make its folder count as having entries.
  std::set<std::string, std::less<>> full_dirs;
  std::map<std::string, std::string, std::less<>> texts;
  std::map<std::string, std::vector<std::string>, std::less<>> subkeys;
  // "KEY|NAME" to the value.
  std::map<std::string, RegValue, std::less<>> values;
  // "PROGRAM ARG ARG" to what it prints (exit 0).
  std::map<std::string, std::string, std::less<>> outputs;

  void set_value(std::string_view key, std::string_view name, RegValue value) {
    // Replaces an earlier value of the same name. The joined key must match the one registry_value
    // builds.
    values[std::string(key) + "|" + std::string(name)] = std::move(value);
  }
  std::vector<std::string> runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
  }

  std::optional<std::string> env_var(std::string_view name) const override {
    auto found = env.find(name);
    // A variable set to the empty string reads as unset.
    if (found == env.end() || found->second.empty()) return std::nullopt;
    return found->second;
  }
  bool is_file(std::string_view path) const override { return files.contains(path); }
  bool dir_has_entries(std::string_view path) const override { return full_dirs.contains(path); }
  std::optional<std::string> read_text(std::string_view path) const override {
    auto found = texts.find(path);
    if (found == texts.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::string> canonicalize(std::string_view path) const override {
    // Succeeds for paths that are not in files too, so links cannot be modelled here.
    return std::string(path);
  }
  std::vector<std::string> registry_subkeys(std::string_view key) const override {
    auto found = subkeys.find(key);
    return found == subkeys.end() ? std::vector<std::string>{} : found->second;
  }
  std::optional<RegValue> registry_value(std::string_view key,
                                         std::string_view name) const override {
    auto found = values.find(std::string(key) + "|" + std::string(name));
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  std::optional<std::string> run_output(std::string_view program,
                                        std::span<const std::string> args) const override {
    std::string line(program);
    // Arguments are joined by one blank without quoting, so the keys of outputs must be written
    // the same way.
    for (const auto& arg : args) line += " " + arg;
    {
      std::lock_guard lock(mutex_);
      // Recorded before the lookup, so runs() also lists programs that had no output.
      runs_.push_back(line);
    }
    auto found = outputs.find(line);
    if (found == outputs.end()) return std::nullopt;
    return found->second;
  }

 private:
  // Guards runs_ only; the public containers are read without it and must not change while other
  // threads use the object.
  mutable std::mutex mutex_;
  mutable std::vector<std::string> runs_;
};

}  // namespace marlinth::shells::testing
