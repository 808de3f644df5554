/*
 * Builds one table for each entry type, pairing every TOML key with the member it fills and the
 * text that explains it. Code that walks a table treats all ten alike, so what sets one row apart
 * from another is its value type, its presence and its texts. The `tabs` and `panes` rows hold
 * vectors of records, and through them a walk goes on from workspace to tab to pane. No table uses
 * another while it is built, so the first calls can come in any order.
 */
#pragma once
// The descriptor tables of the records of entries.hpp (see descriptor.hpp).
// They live apart from the records so that only the files that walk a
// table compile it.

#include <tuple>

#include "config/settings/entries.hpp"

namespace marlinth::config {

// `omitted_when_empty` is on the four rows with an optional value. Their emptiness is judged by
// `has_value()`, so `cursor_blink = false` is still written and only an absent one is left out.
// The text rows lack the call and are written even when empty.
inline const auto& Profile::fields() {
  // Each row begins as a temporary from `field`, and `omitted_when_empty` and `notes` are `&&`
  // members that move it along, so they are chained at once; a named row would need `std::move`.
  // `notes` replaces the whole `SchemaNotes`, so a second call on the same row would drop the
  // texts of the first.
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
          .notes({.description = "The shell the pane started with: its ID from the list of shells, "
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
          .notes({.description = "Whether the cursor blinks in these panes, over `cursor.blink`."}),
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

// An entry with just `id = "pwsh"` and `hide = true` reads with the other four members empty, and
// the empty `command` leaves the found program in place. No row here is omitted when empty, so the
// written entry has all six keys, with `command` as an empty list and `env` as an empty map.
inline const auto& ShellEntry::fields() {
  static const auto table = std::tuple{
      field("id", &ShellEntry::id)
          .notes({.description = "Its ID: a found shell's (\"pwsh\", \"wsl:Ubuntu\", \"git-bash\") "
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

// The API key has no row, as it is kept in the system's keychain under the model's name. A row for
// it would put the key into the written forms of the settings.
inline const auto& AiModel::fields() {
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

// `command` is a list with one element for the program and one for each argument. `["npx", "-y"]`
// is a program and an argument, while `["npx -y"]` is a single element, which names a program with
// a space in it.
inline const auto& McpServer::fields() {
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

// `highlight` is optional yet lacks `omitted_when_empty`, unlike the optional rows of `Profile`.
// Adding the call would take the null out of the JSON and the field's default out of the schema.
// The 10 seconds in the text of `notify` are told to the user only; the row carries no such
// number, so the text has to be kept in step with the code that does the notifying.
inline const auto& Trigger::fields() {
  static const auto table = std::tuple{
      field("name", &Trigger::name)
          .notes({.description = "What it's called: a notification's title. Empty: the pattern."}),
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

// `port` has no `range`: a minimum of 1 would put its own empty value, 0, out of bounds, though 0
// is how an entry asks for SSH's own port. The upper end needs no bound either, as `uint16_t`
// stops at 65535.
inline const auto& SavedHost::fields() {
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

// Two different things are called `description` here: the row's key, which holds the user's words
// about a snippet, and the `.description` note, which explains a key in the schema. The blanks in
// `command` are plain text to this table, so `git switch {{branch}}` is held with its braces.
inline const auto& Snippet::fields() {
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

// A key left out and one written as empty text both give `""`, so an entry can't ask for "no
// folder" as something apart from the tab's folder.
inline const auto& TemplatePane::fields() {
  static const auto table = std::tuple{
      field("folder", &TemplatePane::folder)
          .notes({.description = "Its folder, as a tab's is. Empty: the tab's."}),
      field("command", &TemplatePane::command)
          .notes(
              {.description = "What's run in it once its shell is ready. Empty: the shell alone."}),
  };
  return table;
}

// `panes` holds a vector, which isn't itself a record, so `default_for` gives an empty list and
// not a list with one default pane. `split` starts as the value numbered 0, and its text calls
// `right` the default, so that word has to stay first in `EnumTable<TemplateSplit>`.
inline const auto& TemplateTab::fields() {
  static const auto table = std::tuple{
      field("folder", &TemplateTab::folder)
          .notes({.description = "Its folder: from the workspace's (\"crates/app\"), from the home "
                                 "folder (\"~/notes\"),\nor whole. Empty: the workspace's."}),
      field("command", &TemplateTab::command)
          .notes({.description = "What's run in it once its shell is ready, like \"claude\". "
                                 "Empty: the shell alone."}),
      field("panes", &TemplateTab::panes)
          .notes(
              {.description = "More panes beside it, each with a folder and command of its own."}),
      field("split", &TemplateTab::split)
          .notes({.description = "Where those panes go: \"right\", side by side (the default), "
                                 "or \"down\", one over the\nother."}),
  };
  return table;
}

// The order of rows also decides the positional form, where `read_elements` takes an array's
// elements in turn. Were `name` and `folder` swapped here, `["marlinth", "~/Code/marlinth", []]`
// would be read with the two exchanged, and as both are text their types couldn't show the
// mistake.
inline const auto& WorkspaceTemplate::fields() {
  static const auto table = std::tuple{
      field("name", &WorkspaceTemplate::name)
          .notes(
              {.description = "Its name, like \"marlinth\": the workspace's once it's started."}),
      field("folder", &WorkspaceTemplate::folder)
          .notes({.description = "The folder its tabs start in, like \"~/Code/marlinth\"; a tab's "
                                 "own folder is taken\nfrom here. Empty: the home folder."}),
      field("tabs", &WorkspaceTemplate::tabs).notes({.description = "Its tabs, in order."}),
  };
  return table;
}

}  // namespace marlinth::config
