/*
 * Keeps the values of seven settings sections as plain records, each with a constant `info` about
 * the section and a field table reached through `fields()`. The member initialisers are mere
 * zeros, falses and empty containers; the starting values meant for users stand as third arguments
 * in the tables, and the two often differ. A record made with `{}` is therefore a blank to be
 * filled, not a set of defaults. Equality looks at the data members alone, as `info` is static.
 */
#pragma once
// The sections about features around the terminal: the tab bar, git extras,
// the quick terminal, the editor of the settings file, update checks, AI
// features and the synchronisation folder. See descriptor.hpp.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "config/settings/descriptor.hpp"
#include "config/settings/enums.hpp"

namespace marlinth::config {

struct Tabs {
  // `{}` gives the enum's zero value, which need not be the one the table names; in the same way
  // `Platform{}` is `MacOs` although `kBuildPlatform` is `Linux`.
  TabBar bar{};
  // 0 is also a valid choice (closed tabs end at once), so a blank record can't be told from one
  // where the user chose 0; the table starts at 30.
  uint32_t reopen_seconds = 0;

  static constexpr RecordInfo info{"Tabs", UnknownKeys::Skip, {.description = "Tabs."}};

  MARLINTH_SETTINGS_READERS(Tabs);
  // The return type is deduced, so a call compiles only after the definition has been seen;
  // holding, copying or comparing a `Tabs` needs just the struct.
  static const auto& fields();  // sections_features_fields.hpp
  // Defaulted, so a member added later is compared too without a change here.
  friend bool operator==(const Tabs&, const Tabs&) = default;
};

struct Git {
  bool pull_requests = false;
  std::string review_command;

  static constexpr RecordInfo info{
      "Git",
      UnknownKeys::Skip,
      {.description = "Git beyond the Git panel's own: pull requests and checks from GitHub "
                      "(D150), and\nreviewing the changes with a coding agent (D151)."}};

  MARLINTH_SETTINGS_READERS(Git);
  static const auto& fields();  // sections_features_fields.hpp
  friend bool operator==(const Git&, const Git&) = default;
};

struct QuickTerminal {
  std::string hotkey;
  // 0 lies below the table's range of 20 to 100, so a blank record has no usable height.
  uint8_t height = 0;
  bool hide_on_unfocus = false;

  static constexpr RecordInfo info{
      "QuickTerminal",
      UnknownKeys::Skip,
      {.description = "The quick terminal: a window that drops down from the top of the screen on "
                      "a key, and\nhides again on the same key."}};

  MARLINTH_SETTINGS_READERS(QuickTerminal);
  static const auto& fields();  // sections_features_fields.hpp
  friend bool operator==(const QuickTerminal&, const QuickTerminal&) = default;
};

struct Editor {
  // One element per argument, so a path with spaces needs no quoting. Equality goes by element
  // too: {"code -g"} differs from {"code", "-g"}.
  std::vector<std::string> command;

  static constexpr RecordInfo info{
      "Editor",
      UnknownKeys::Skip,
      {.description = "Opening the config file from the settings window and notices."}};

  MARLINTH_SETTINGS_READERS(Editor);
  static const auto& fields();  // sections_features_fields.hpp
  friend bool operator==(const Editor&, const Editor&) = default;
};

struct Updates {
  bool check = false;
  UpdateChannel channel{};
  // Stored apart from `check`: switching the check off leaves the chosen channel and install mode
  // in the record.
  UpdateInstall install{};

  static constexpr RecordInfo info{
      "Updates",
      UnknownKeys::Skip,
      {.description = "The update check (D153): once a day, whether a newer Marlinth is out."}};

  MARLINTH_SETTINGS_READERS(Updates);
  static const auto& fields();  // sections_features_fields.hpp
  friend bool operator==(const Updates&, const Updates&) = default;
};

struct Ai {
  bool enabled = false;
  std::string model;

  static constexpr RecordInfo info{
      "Ai",
      UnknownKeys::Skip,
      {.description = "AI features (D52). Off unless you switch them on, and an administrator's "
                      "policy can\nkeep them off."}};

  MARLINTH_SETTINGS_READERS(Ai);
  static const auto& fields();  // sections_features_fields.hpp
  friend bool operator==(const Ai&, const Ai&) = default;
};

// The section under the key `sync`.
struct Syncing {
  std::string folder;

  static constexpr RecordInfo info{
      "Syncing",
      UnknownKeys::Skip,
      {.description = "Sync through a folder of your own (D139): your settings, profiles, saved "
                      "hosts,\nsnippets, triggers and AI models kept in step on every computer "
                      "that uses the same folder."}};

  MARLINTH_SETTINGS_READERS(Syncing);
  static const auto& fields();  // sections_features_fields.hpp
  friend bool operator==(const Syncing&, const Syncing&) = default;
};

}  // namespace marlinth::config
