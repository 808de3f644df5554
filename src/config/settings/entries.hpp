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

  static constexpr RecordInfo info{
      "Profile",
      UnknownKeys::Refuse,
      {.description =
           "A profile (D44): settings that apply in the panes it matches. All of its patterns "
           "must\nmatch (an empty one matches anything); the first profile that matches is used."}};

  MARLINTH_SETTINGS_READERS(Profile);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &Profile::name)
            .notes({.description = "What it's called in the settings window."}),
        field("host", &Profile::host)
            .notes({.description = "The host the shell is on, as the shell integration reports it "
                                   "(also over SSH, where\nthe remote shell has it): a pattern "
                                   "like \"prod-*\" (`*` any characters, `?` one)."}),
        field("folder", &Profile::folder)
            .notes({.description = "The folder the shell is in: a pattern like \"~/work/*\"."}),
        field("shell", &Profile::shell)
            .notes({.description =
                        "The shell the pane started with: its ID from the list of shells, "
                        "like \"wsl:*\", or\nthe program's name, like \"fish\"."}),
        field("theme", &Profile::theme)
            .omitted_when_empty()
            .notes({.description = "The terminal's colors in these panes."}),
        field("background", &Profile::background)
            .notes({.description =
                        "The terminal's background color, like \"#2a1414\", over the theme's."}),
        field("cursor", &Profile::cursor)
            .omitted_when_empty()
            .notes({.description = "The cursor's shape in these panes."}),
        field("cursor_blink", &Profile::cursor_blink)
            .omitted_when_empty()
            .notes(
                {.description = "Whether the cursor blinks in these panes, over `cursor.blink`."}),
        field("term", &Profile::term)
            .notes({.description =
                        "TERM for sessions that start matching (by folder or program; the host is "
                        "only known\nonce the shell runs). Empty: `terminal.term`."}),
        field("ai", &Profile::ai)
            .omitted_when_empty()
            .notes({.description = "false: no AI features in these panes (say, on production "
                                   "hosts), even with\n`ai.enabled` on."}),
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

  static constexpr RecordInfo info{
      "ShellEntry",
      UnknownKeys::Refuse,
      {.description = "A shell to start (D49): a change to one Marlinth found (the same `id`, as "
                      "`marlinth\nshells` lists them), or one of your own (with a `command`)."}};

  MARLINTH_SETTINGS_READERS(ShellEntry);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("id", &ShellEntry::id)
            .notes({.description =
                        "Its ID: a found shell's (\"pwsh\", \"wsl:Ubuntu\", \"git-bash\") "
                        "to change it, or a new\none. Empty: made from the name."}),
        field("name", &ShellEntry::name).notes({.description = "What the menus call it."}),
        field("command", &ShellEntry::command)
            .notes({.description = "The program and its arguments, like [\"pwsh\", \"-NoLogo\"]. "
                                   "Empty: as found."}),
        field("folder", &ShellEntry::folder)
            .notes({.description = "The folder it starts in, like \"~/work\". Empty: the home "
                                   "folder, or the folder of the\npane it opens beside."}),
        field("env", &ShellEntry::env).notes({.description = "Variables to set for it."}),
        field("hide", &ShellEntry::hide)
            .notes({.description = "Leave it out of the menus (the settings still list it)."}),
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

  static constexpr RecordInfo info{
      "AiModel",
      UnknownKeys::Refuse,
      {.description = "A model to ask (D52): which API, which model, and where. Its key, when it "
                      "needs one, is\nkept in the system's keychain under its name, never here."}};

  MARLINTH_SETTINGS_READERS(AiModel);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &AiModel::name)
            .notes({.description = "Its name, which `ai.model` and the command palette use."}),
        field("provider", &AiModel::provider).notes({.description = "The API it speaks."}),
        field("model", &AiModel::model)
            .notes({.description = "The model, like \"claude-sonnet-5-5\"."}),
        field("endpoint", &AiModel::endpoint)
            .notes({.description = "Where requests go, like \"http://localhost:11434/v1\". Empty: "
                                   "the provider's own\n(OpenAI-compatible servers need one)."}),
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

  static constexpr RecordInfo info{
      "McpServer",
      UnknownKeys::Refuse,
      {.description = "An MCP server (D53): a program speaking MCP over its stdin and stdout, "
                      "started when the\nchat's agent mode is on. Its tools are offered to the "
                      "model, and each call waits for\nyour approval."}};

  MARLINTH_SETTINGS_READERS(McpServer);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &McpServer::name)
            .notes({.description = "Its name, which its tools are known by."}),
        field("command", &McpServer::command)
            .notes({.description = "The program and its arguments, like [\"npx\", \"-y\", "
                                   "\"@modelcontextprotocol/server-everything\"]."}),
        field("folder", &McpServer::folder)
            .notes({.description = "The folder it starts in. Empty: the home folder."}),
        field("env", &McpServer::env).notes({.description = "Variables to set for it."}),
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

  static constexpr RecordInfo info{
      "Trigger",
      UnknownKeys::Refuse,
      {.description = "A trigger (D72): a pattern each finished line of a pane's output is matched "
                      "against,\nwith what to do on a match. Full-screen programs' screens aren't "
                      "matched. A trigger\nnever runs a command or types text."}};

  MARLINTH_SETTINGS_READERS(Trigger);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &Trigger::name)
            .notes(
                {.description = "What it's called: a notification's title. Empty: the pattern."}),
        field("pattern", &Trigger::pattern)
            .notes(
                {.description = "A regular expression, like \"error|failed\" or \"(?i)warning\"."}),
        field("highlight", &Trigger::highlight)
            .notes({.description =
                        "Tint what matches: \"danger\", \"warning\", \"success\" or \"info\"."}),
        field("notify", &Trigger::notify)
            .notes({.description = "Mark the pane and notify when a line matches (at most once "
                                   "every 10 seconds)."}),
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

  static constexpr RecordInfo info{
      "SavedHost",
      UnknownKeys::Refuse,
      {.description =
           "A saved host (D139): a computer reached over SSH by a name of its own, with what "
           "`ssh`\nneeds to reach it. Your SSH config still applies; these add to it."}};

  MARLINTH_SETTINGS_READERS(SavedHost);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &SavedHost::name)
            .notes({.description = "What Marlinth calls it, in tabs, menus and the Connect card, "
                                   "like \"mini\"."}),
        field("address", &SavedHost::address)
            .notes({.description = "Where `ssh` connects: \"user@host\", an address, or a name "
                                   "from your SSH config.\nEmpty: the name."}),
        field("port", &SavedHost::port)
            .notes({.description = "The SSH port. 0: SSH's own (22, or your SSH config's)."}),
        field("jump", &SavedHost::jump)
            .notes({.description = "Computers to go through on the way, as `ssh -J` takes them: "
                                   "\"user@gateway\", or\nseveral separated by commas."}),
        field("forwards", &SavedHost::forwards)
            .notes({.description =
                        "Ports forwarded while connected, as `ssh -L` takes them: "
                        "\"8080:localhost:80\" makes\nport 8080 here reach port 80 there."}),
        field("folder", &SavedHost::folder)
            .notes({.description = "The folder new tabs there start in, like \"~/src\". Empty: the "
                                   "home folder there."}),
        field("group", &SavedHost::group)
            .notes({.description =
                        "A heading the Connect card lists it under, like \"Work\". Empty: Saved."}),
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

  static constexpr RecordInfo info{
      "Snippet",
      UnknownKeys::Refuse,
      {.description =
           "A snippet (D139): a command kept to type again at a prompt, never run by Marlinth."}};

  MARLINTH_SETTINGS_READERS(Snippet);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &Snippet::name)
            .notes({.description = "What it's called in the palette and the Snippets panel, like "
                                   "\"Switch branch\"."}),
        field("command", &Snippet::command)
            .notes({.description =
                        "The command, with blanks to fill as it's used: \"git switch {{branch}}\", "
                        "or\n\"{{branch:main}}\" with what's filled in at first."}),
        field("description", &Snippet::description)
            .notes({.description = "What it does, under its name."}),
        field("group", &Snippet::group)
            .notes({.description = "A heading in the Snippets panel, like \"Git\". Empty: none."}),
    };
    return table;
  }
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
  static const auto& fields() {
    static const auto table = std::tuple{
        field("folder", &TemplatePane::folder)
            .notes({.description = "Its folder, as a tab's is. Empty: the tab's."}),
        field("command", &TemplatePane::command)
            .notes({.description =
                        "What's run in it once its shell is ready. Empty: the shell alone."}),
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

  static constexpr RecordInfo info{
      "TemplateTab",
      UnknownKeys::Refuse,
      {.description =
           "A tab of a workspace kept to start (D144): its first pane, and more beside it."}};

  MARLINTH_SETTINGS_READERS(TemplateTab);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("folder", &TemplateTab::folder)
            .notes({.description =
                        "Its folder: from the workspace's (\"crates/app\"), from the home "
                        "folder (\"~/notes\"),\nor whole. Empty: the workspace's."}),
        field("command", &TemplateTab::command)
            .notes({.description = "What's run in it once its shell is ready, like \"claude\". "
                                   "Empty: the shell alone."}),
        field("panes", &TemplateTab::panes)
            .notes({.description =
                        "More panes beside it, each with a folder and command of its own."}),
        field("split", &TemplateTab::split)
            .notes({.description = "Where those panes go: \"right\", side by side (the default), "
                                   "or \"down\", one over the\nother."}),
    };
    return table;
  }
  friend bool operator==(const TemplateTab&, const TemplateTab&) = default;
};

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
  static const auto& fields() {
    static const auto table = std::tuple{
        field("name", &WorkspaceTemplate::name)
            .notes(
                {.description = "Its name, like \"marlinth\": the workspace's once it's started."}),
        field("folder", &WorkspaceTemplate::folder)
            .notes({.description =
                        "The folder its tabs start in, like \"~/Code/marlinth\"; a tab's "
                        "own folder is taken\nfrom here. Empty: the home folder."}),
        field("tabs", &WorkspaceTemplate::tabs).notes({.description = "Its tabs, in order."}),
    };
    return table;
  }
  friend bool operator==(const WorkspaceTemplate&, const WorkspaceTemplate&) = default;
};

}  // namespace marlinth::config
