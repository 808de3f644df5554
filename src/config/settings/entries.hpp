/*
 * Holds list entries as the user writes them: plain structs whose members are the keys of one
 * entry. Reading starts from a value-initialised struct, and the static readers that the macro
 * declares fill it by walking the table `fields()` returns. `info` names the struct in read errors
 * and also makes it a `SettingsRecord`, which is how a vector of such structs is known as a list
 * of records. Three of the types nest, a workspace holding tabs and a tab holding panes, so the
 * innermost is declared first for the outer ones to name it.
 */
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

// The optional members tell "not set" from a value that happens to be false or an enumeration's
// first word: an absent `cursor_blink` leaves `cursor.blink` in force, while false overrides it.
// The patterns and `term` need no optional, as empty text already has a meaning there: match
// anything, or use `terminal.term`.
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

  // Refusing unknown keys matters more here than in a section: a misspelt `hots = "prod-*"` fails
  // the read, where skipping it would leave `host` empty and let the profile match panes on any
  // host.
  static constexpr RecordInfo info{
      "Profile",
      UnknownKeys::Refuse,
      {.description =
           "A profile (D44): settings that apply in the panes it matches. All of its patterns "
           "must\nmatch (an empty one matches anything); the first profile that matches is used."}};

  MARLINTH_SETTINGS_READERS(Profile);
  static const auto& fields();  // entries_fields.hpp
  friend bool operator==(const Profile&, const Profile&) = default;
};

struct ShellEntry {
  std::string id;
  std::string name;
  std::vector<std::string> command;
  std::string folder;
  TextMap env;
  bool hide = false;

  static constexpr RecordInfo info{
      "ShellEntry",
      UnknownKeys::Refuse,
      {.description = "A shell to start (D49): a change to one Marlinth found (the same `id`, as "
                      "`marlinth\nshells` lists them), or one of your own (with a `command`)."}};

  MARLINTH_SETTINGS_READERS(ShellEntry);
  static const auto& fields();  // entries_fields.hpp
  friend bool operator==(const ShellEntry&, const ShellEntry&) = default;
};

struct AiModel {
  // `current_ai_model` compares this with `ai.model`, so case counts and the first equal entry
  // wins: with two entries named `local`, the second can't be chosen by name, and `ai.model =
  // "Local"` finds neither and falls back to the first entry in the list.
  std::string name;
  // `{}` gives the value numbered 0, the first word of `EnumTable<AiProvider>`, so the order of
  // those words decides which API an entry without this key speaks.
  AiProvider provider{};
  std::string model;
  std::string endpoint;

  // The model AI features ask when no model is configured.
  static AiModel default_entry();

  static constexpr RecordInfo info{
      "AiModel",
      UnknownKeys::Refuse,
      {.description = "A model to ask (D52): which API, which model, and where. Its key, when it "
                      "needs one, is\nkept in the system's keychain under its name, never here."}};

  MARLINTH_SETTINGS_READERS(AiModel);
  static const auto& fields();  // entries_fields.hpp
  friend bool operator==(const AiModel&, const AiModel&) = default;
};

struct McpServer {
  std::string name;
  std::vector<std::string> command;
  std::string folder;
  TextMap env;

  static constexpr RecordInfo info{
      "McpServer",
      UnknownKeys::Refuse,
      {.description = "An MCP server (D53): a program speaking MCP over its stdin and stdout, "
                      "started when the\nchat's agent mode is on. Its tools are offered to the "
                      "model, and each call waits for\nyour approval."}};

  MARLINTH_SETTINGS_READERS(McpServer);
  static const auto& fields();  // entries_fields.hpp
  friend bool operator==(const McpServer&, const McpServer&) = default;
};

struct Trigger {
  std::string name;
  std::string pattern;
  std::optional<TriggerTint> highlight;  // TOML leaves it out when absent; JSON writes null
  bool notify = false;

  static constexpr RecordInfo info{
      "Trigger",
      UnknownKeys::Refuse,
      {.description = "A trigger (D72): a pattern each finished line of a pane's output is matched "
                      "against,\nwith what to do on a match. Full-screen programs' screens aren't "
                      "matched. A trigger\nnever runs a command or types text."}};

  MARLINTH_SETTINGS_READERS(Trigger);
  static const auto& fields();  // entries_fields.hpp
  friend bool operator==(const Trigger&, const Trigger&) = default;
};

struct SavedHost {
  std::string name;
  std::string address;
  // The type sets the limit, 0 to 65535, and 0 stands for "no port given", so it can't be used to
  // ask for port 0 itself.
  uint16_t port = 0;
  std::string jump;
  std::vector<std::string> forwards;
  std::string folder;
  std::string group;

  static constexpr RecordInfo info{
      "SavedHost",
      UnknownKeys::Refuse,
      {.description =
           "A saved host (D139): a computer reached over SSH by a name of its own, with what "
           "`ssh`\nneeds to reach it. Your SSH config still applies; these add to it."}};

  MARLINTH_SETTINGS_READERS(SavedHost);
  static const auto& fields();  // entries_fields.hpp
  friend bool operator==(const SavedHost&, const SavedHost&) = default;
};

struct Snippet {
  std::string name;
  std::string command;
  std::string description;
  std::string group;

  static constexpr RecordInfo info{
      "Snippet",
      UnknownKeys::Refuse,
      {.description =
           "A snippet (D139): a command kept to type again at a prompt, never run by Marlinth."}};

  MARLINTH_SETTINGS_READERS(Snippet);
  static const auto& fields();  // entries_fields.hpp
  friend bool operator==(const Snippet&, const Snippet&) = default;
};

struct TemplatePane {
  std::string folder;
  std::string command;

  static constexpr RecordInfo info{
      "TemplatePane",
      UnknownKeys::Refuse,
      {.description = "A pane beside a tab's first, in a workspace kept to start (D144)."}};

  MARLINTH_SETTINGS_READERS(TemplatePane);
  static const auto& fields();  // entries_fields.hpp
  friend bool operator==(const TemplatePane&, const TemplatePane&) = default;
};

struct TemplateTab {
  std::string folder;
  std::string command;
  // Only the panes after the first, whose folder and command are the tab's own: two elements here
  // make three panes, and an empty list makes one.
  std::vector<TemplatePane> panes;
  TemplateSplit split{};

  static constexpr RecordInfo info{
      "TemplateTab",
      UnknownKeys::Refuse,
      {.description =
           "A tab of a workspace kept to start (D144): its first pane, and more beside it."}};

  MARLINTH_SETTINGS_READERS(TemplateTab);
  static const auto& fields();  // entries_fields.hpp
  friend bool operator==(const TemplateTab&, const TemplateTab&) = default;
};

// Folders fall back outward, from pane to tab to workspace to the home folder. With
// `~/Code/marlinth` here and `crates/app` on a tab, that tab starts in
// `~/Code/marlinth/crates/app`, and so does a pane beside it whose own folder is empty.
struct WorkspaceTemplate {
  std::string name;
  std::string folder;
  std::vector<TemplateTab> tabs;

  static constexpr RecordInfo info{
      "WorkspaceTemplate",
      UnknownKeys::Refuse,
      {.description =
           "A workspace kept to start in one step (D144): its tabs, each running a command in "
           "a\nfolder, with panes split beside it. Started, it's a workspace of that name."}};

  MARLINTH_SETTINGS_READERS(WorkspaceTemplate);
  static const auto& fields();  // entries_fields.hpp
  friend bool operator==(const WorkspaceTemplate&, const WorkspaceTemplate&) = default;
};

}  // namespace marlinth::config
