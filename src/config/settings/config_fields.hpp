/*
 * Builds the root's descriptor table: one row for each member of `Config`, tying a TOML key to
 * that member and carrying the texts the schema shows. A walker calls `Config::fields()`, hands
 * the table to `for_each_field`, and reaches the member through the row's `get(record)`. A row
 * whose value is itself a record leads on to that record's own table, which is how
 * `defaults_for<Config>` gets from here to the sections' defaults. The rows hold no settings, only
 * where to find them, and once built the table is only read.
 */
#pragma once
// The descriptor tables of every settings record (see descriptor.hpp): the
// root's here, the sections' and entries' in the headers included below
// (`Keys`' is compiled in keys.cpp). They live apart from the records, as
// building the tables' types is most of what including a record costs; only
// the files that walk a table include this.

#include <tuple>

#include "config/settings/config.hpp"
#include "config/settings/entries_fields.hpp"
#include "config/settings/sections_features_fields.hpp"
#include "config/settings/sections_input_fields.hpp"
#include "config/settings/sections_look_fields.hpp"
#include "config/settings/sections_panes_fields.hpp"

namespace marlinth::config {

// No row here gives a default, so `default_for` goes on to its second step. A section is a record
// and gets `defaults_for` of its own type, with the platform passed along; `include` and the entry
// lists are vectors and get `T{}`, an empty list. A default set on a section's row would win over
// the section's own table, since `default_for` looks at the row first, and the section's defaults
// would then be stated in two places.
inline const auto& Config::fields() {
  // Rows keep the members' declaration order, and that order has effects: `for_each_field` visits
  // them in turn, and `match_field` gives a key's index here, so `include` is 0, `appearance` is 1
  // and `profiles` is 25. A new member needs its row at the matching place. Without one it is
  // still copied and compared with the rest, but a walk passes it by, so `defaults_for` leaves it
  // value-initialised.
  static const auto table = std::tuple{
      field("include", &Config::include)
          .omitted_when_empty()
          .notes({.title = "Include",
                  .description = "Other config files to read first, relative to this one. "
                                 "Settings in this file win.",
                  .category = "Advanced",
                  .hidden = true}),
      field("appearance", &Config::appearance).notes({.group = "Theme"}),
      field("font", &Config::font).notes({.group = "Text"}),
      field("window", &Config::window).notes({.group = "Window"}),
      field("cursor", &Config::cursor).notes({.group = "Cursor"}),
      field("scrollbar", &Config::scrollbar).notes({.group = "Window"}),
      field("mouse", &Config::mouse).notes({.group = "Mouse"}),
      field("paste", &Config::paste).notes({.group = "Clipboard and paste"}),
      field("clipboard", &Config::clipboard).notes({.group = "Clipboard and paste"}),
      field("toasts", &Config::toasts).notes({.group = "Info messages"}),
      field("terminal", &Config::terminal).notes({.group = "Shell"}),
      field("blocks", &Config::blocks).notes({.group = "Window"}),
      field("notifications", &Config::notifications).notes({.group = "Notifications"}),
      field("replay", &Config::replay).notes({.group = "Instant Replay"}),
      field("sessions", &Config::sessions).notes({.group = "Sessions and tabs"}),
      field("control", &Config::control).notes({.group = "Automation"}),
      field("keyboard", &Config::keyboard).notes({.group = "Keyboard"}),
      field("tabs", &Config::tabs).notes({.group = "Sessions and tabs"}),
      field("git", &Config::git).notes({.group = "Git"}),
      field("quick_terminal", &Config::quick_terminal).notes({.group = "Window"}),
      field("keys", &Config::keys).notes({.group = "Keys"}),
      field("editor", &Config::editor).notes({.group = "Editor"}),
      field("updates", &Config::updates).notes({.group = "Updates"}),
      field("ai", &Config::ai).notes({.group = "AI"}),
      field("sync", &Config::sync).notes({.group = "Sync"}),
      field("profiles", &Config::profiles)
          .omitted_when_empty()
          .notes({.title = "Profiles",
                  .description =
                      "Profiles: settings for some panes, chosen by the host, folder or shell "
                      "(D44). Read\non their own, not as one setting (see `profiles`).",
                  .category = "Profiles",
                  .hidden = true}),
      field("shells", &Config::shells)
          .omitted_when_empty()
          .notes({.title = "Shells",
                  .description = "Shells to start: changes to the ones Marlinth finds, and your "
                                 "own (D49). Read on\ntheir own, like profiles (see `shells`).",
                  .category = "Shells",
                  .hidden = true}),
      field("ai_models", &Config::ai_models)
          .omitted_when_empty()
          .notes({.title = "AI models",
                  .description = "Models AI features can ask (D52). Read on their own, like "
                                 "profiles (see\n`models`).",
                  .category = "AI",
                  .hidden = true}),
      field("mcp_servers", &Config::mcp_servers)
          .omitted_when_empty()
          .notes({.title = "MCP servers",
                  .description = "MCP servers whose tools the chat's agent mode can use (D53). "
                                 "Read on their own, like\nprofiles (see `mcp`).",
                  .category = "AI",
                  .hidden = true}),
      field("triggers", &Config::triggers)
          .omitted_when_empty()
          .notes({.title = "Triggers",
                  .description =
                      "Triggers: patterns looked for in the output, with what to do on a "
                      "match (D72).\nRead on their own, like profiles (see `triggers`).",
                  .category = "Triggers",
                  .hidden = true}),
      field("hosts", &Config::hosts)
          .omitted_when_empty()
          .notes({.title = "Hosts",
                  .description = "Saved hosts: computers reached over SSH by a name of their "
                                 "own, with what `ssh`\nneeds to reach them (D139). Read on "
                                 "their own, like profiles (see `hosts`).",
                  .category = "Hosts",
                  .hidden = true}),
      field("snippets", &Config::snippets)
          .omitted_when_empty()
          .notes({.title = "Snippets",
                  .description = "Snippets: commands kept to type again, with blanks to fill "
                                 "(D139). Read on their own,\nlike profiles (see `snippets`).",
                  .category = "Snippets",
                  .hidden = true}),
      field("workspaces", &Config::workspaces)
          .omitted_when_empty()
          .notes({.title = "Workspaces",
                  .description =
                      "Workspaces kept to start in one step: their tabs and splits, each "
                      "with a folder and a\ncommand to run once its shell is ready "
                      "(D144). Read on their own, like profiles (see\n`workspaces`).",
                  .category = "Workspaces",
                  .hidden = true}),
  };
  // The reference stays good for as long as the program runs normally, as the table is a static
  // local, and all files that include this share the one object because the function is inline. It
  // is built on the first call, which the language makes safe when several threads arrive at once.
  return table;
}

}  // namespace marlinth::config
