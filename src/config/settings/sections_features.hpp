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
  TabBar bar{};
  uint32_t reopen_seconds = 0;

  static constexpr RecordInfo info{"Tabs", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Tabs);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("bar", &Tabs::bar, TabBar::Always),
        field("reopen_seconds", &Tabs::reopen_seconds, 30U).range(0, 600),
    };
    return table;
  }
  friend bool operator==(const Tabs&, const Tabs&) = default;
};

struct Git {
  bool pull_requests = false;
  std::string review_command;

  static constexpr RecordInfo info{"Git", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Git);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("pull_requests", &Git::pull_requests, false),
        field("review_command", &Git::review_command),
    };
    return table;
  }
  friend bool operator==(const Git&, const Git&) = default;
};

struct QuickTerminal {
  std::string hotkey;
  uint8_t height = 0;
  bool hide_on_unfocus = false;

  static constexpr RecordInfo info{"QuickTerminal", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(QuickTerminal);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("hotkey", &QuickTerminal::hotkey, "none"),
        field("height", &QuickTerminal::height, uint8_t{40}).range(20, 100),
        field("hide_on_unfocus", &QuickTerminal::hide_on_unfocus, true),
    };
    return table;
  }
  friend bool operator==(const QuickTerminal&, const QuickTerminal&) = default;
};

struct Editor {
  std::vector<std::string> command;

  static constexpr RecordInfo info{"Editor", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Editor);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("command", &Editor::command),
    };
    return table;
  }
  friend bool operator==(const Editor&, const Editor&) = default;
};

struct Updates {
  bool check = false;
  UpdateChannel channel{};
  UpdateInstall install{};

  static constexpr RecordInfo info{"Updates", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Updates);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("check", &Updates::check, true),
        field("channel", &Updates::channel, UpdateChannel::Stable),
        field("install", &Updates::install, UpdateInstall::Automatic),
    };
    return table;
  }
  friend bool operator==(const Updates&, const Updates&) = default;
};

struct Ai {
  bool enabled = false;
  std::string model;

  static constexpr RecordInfo info{"Ai", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Ai);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("enabled", &Ai::enabled, false),
        field("model", &Ai::model),
    };
    return table;
  }
  friend bool operator==(const Ai&, const Ai&) = default;
};

// The section under the key `sync`.
struct Syncing {
  std::string folder;

  static constexpr RecordInfo info{"Syncing", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Syncing);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("folder", &Syncing::folder),
    };
    return table;
  }
  friend bool operator==(const Syncing&, const Syncing&) = default;
};

}  // namespace marlinth::config
