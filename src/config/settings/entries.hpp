#pragma once
// The entry types of the settings lists (`[[profiles]]`, `[[shells]]`, ...).
//
// Unlike a section, an entry's default is its empty value: a key left out of
// an entry reads as empty text, an empty list or map, 0, false, no value or
// the first word of an enumeration, so every table row here has no default.
// Entries refuse keys they do not know. Whether an entry is usable is decided
// after reading, entry by entry. See descriptor.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "config/settings/descriptor.hpp"
#include "config/settings/enums.hpp"
#include "config/settings/value_types.hpp"

namespace marlinth::config {

struct Profile {
  std::string name;
  std::string host;
  std::string folder;
  std::string shell;
  std::optional<ThemeChoice> theme;
  std::string background;
  std::optional<CursorStyle> cursor;
  std::optional<bool> cursor_blink;
  std::string term;
  std::optional<bool> ai;

  static constexpr RecordInfo info{"Profile", UnknownKeys::Refuse};

  MARLINTH_SETTINGS_READERS(Profile);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &Profile::name),
        field("host", &Profile::host),
        field("folder", &Profile::folder),
        field("shell", &Profile::shell),
        field("theme", &Profile::theme).omitted_when_empty(),
        field("background", &Profile::background),
        field("cursor", &Profile::cursor).omitted_when_empty(),
        field("cursor_blink", &Profile::cursor_blink).omitted_when_empty(),
        field("term", &Profile::term),
        field("ai", &Profile::ai).omitted_when_empty(),
    };
    return table;
  }
  friend bool operator==(const Profile&, const Profile&) = default;
};

struct ShellEntry {
  std::string id;
  std::string name;
  std::vector<std::string> command;
  std::string folder;
  TextMap env;
  bool hide = false;

  static constexpr RecordInfo info{"ShellEntry", UnknownKeys::Refuse};

  MARLINTH_SETTINGS_READERS(ShellEntry);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("id", &ShellEntry::id),           field("name", &ShellEntry::name),
        field("command", &ShellEntry::command), field("folder", &ShellEntry::folder),
        field("env", &ShellEntry::env),         field("hide", &ShellEntry::hide),
    };
    return table;
  }
  friend bool operator==(const ShellEntry&, const ShellEntry&) = default;
};

struct AiModel {
  std::string name;
  AiProvider provider{};
  std::string model;
  std::string endpoint;

  // The model AI features ask when no model is configured.
  static AiModel default_entry();

  static constexpr RecordInfo info{"AiModel", UnknownKeys::Refuse};

  MARLINTH_SETTINGS_READERS(AiModel);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &AiModel::name),
        field("provider", &AiModel::provider),
        field("model", &AiModel::model),
        field("endpoint", &AiModel::endpoint),
    };
    return table;
  }
  friend bool operator==(const AiModel&, const AiModel&) = default;
};

struct McpServer {
  std::string name;
  std::vector<std::string> command;
  std::string folder;
  TextMap env;

  static constexpr RecordInfo info{"McpServer", UnknownKeys::Refuse};

  MARLINTH_SETTINGS_READERS(McpServer);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &McpServer::name),
        field("command", &McpServer::command),
        field("folder", &McpServer::folder),
        field("env", &McpServer::env),
    };
    return table;
  }
  friend bool operator==(const McpServer&, const McpServer&) = default;
};

struct Trigger {
  std::string name;
  std::string pattern;
  std::optional<TriggerTint> highlight;  // TOML leaves it out when absent; JSON writes null
  bool notify = false;

  static constexpr RecordInfo info{"Trigger", UnknownKeys::Refuse};

  MARLINTH_SETTINGS_READERS(Trigger);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &Trigger::name),
        field("pattern", &Trigger::pattern),
        field("highlight", &Trigger::highlight),
        field("notify", &Trigger::notify),
    };
    return table;
  }
  friend bool operator==(const Trigger&, const Trigger&) = default;
};

struct SavedHost {
  std::string name;
  std::string address;
  uint16_t port = 0;
  std::string jump;
  std::vector<std::string> forwards;
  std::string folder;
  std::string group;

  static constexpr RecordInfo info{"SavedHost", UnknownKeys::Refuse};

  MARLINTH_SETTINGS_READERS(SavedHost);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &SavedHost::name),         field("address", &SavedHost::address),
        field("port", &SavedHost::port),         field("jump", &SavedHost::jump),
        field("forwards", &SavedHost::forwards), field("folder", &SavedHost::folder),
        field("group", &SavedHost::group),
    };
    return table;
  }
  friend bool operator==(const SavedHost&, const SavedHost&) = default;
};

struct Snippet {
  std::string name;
  std::string command;
  std::string description;
  std::string group;

  static constexpr RecordInfo info{"Snippet", UnknownKeys::Refuse};

  MARLINTH_SETTINGS_READERS(Snippet);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &Snippet::name),
        field("command", &Snippet::command),
        field("description", &Snippet::description),
        field("group", &Snippet::group),
    };
    return table;
  }
  friend bool operator==(const Snippet&, const Snippet&) = default;
};

struct TemplatePane {
  std::string folder;
  std::string command;

  static constexpr RecordInfo info{"TemplatePane", UnknownKeys::Refuse};

  MARLINTH_SETTINGS_READERS(TemplatePane);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("folder", &TemplatePane::folder),
        field("command", &TemplatePane::command),
    };
    return table;
  }
  friend bool operator==(const TemplatePane&, const TemplatePane&) = default;
};

struct TemplateTab {
  std::string folder;
  std::string command;
  std::vector<TemplatePane> panes;
  TemplateSplit split{};

  static constexpr RecordInfo info{"TemplateTab", UnknownKeys::Refuse};

  MARLINTH_SETTINGS_READERS(TemplateTab);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("folder", &TemplateTab::folder),
        field("command", &TemplateTab::command),
        field("panes", &TemplateTab::panes),
        field("split", &TemplateTab::split),
    };
    return table;
  }
  friend bool operator==(const TemplateTab&, const TemplateTab&) = default;
};

struct WorkspaceTemplate {
  std::string name;
  std::string folder;
  std::vector<TemplateTab> tabs;

  static constexpr RecordInfo info{"WorkspaceTemplate", UnknownKeys::Refuse};

  MARLINTH_SETTINGS_READERS(WorkspaceTemplate);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &WorkspaceTemplate::name),
        field("folder", &WorkspaceTemplate::folder),
        field("tabs", &WorkspaceTemplate::tabs),
    };
    return table;
  }
  friend bool operator==(const WorkspaceTemplate&, const WorkspaceTemplate&) = default;
};

}  // namespace marlinth::config
