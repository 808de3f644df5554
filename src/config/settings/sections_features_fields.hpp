/*
 * Builds one tuple per record, whose entries tie a key string to a pointer to member, in most
 * cases a starting value, and the notes a user reads. The pointers name members, not objects, so
 * one table serves any number of instances of its record. A tuple lets the entries differ in type
 * as their members do, a `TabBar` beside a `uint32_t`. A table is built on the first call of its
 * `fields()`, and later calls return the same one. The functions are `inline` because a header
 * defines them: without it, two source files including them would clash at link time.
 */
#pragma once
// The descriptor tables of the records of sections_features.hpp (see descriptor.hpp).
// They live apart from the records so that only the files that walk a
// table compile it.

#include <tuple>

#include "config/settings/sections_features.hpp"

namespace marlinth::config {

// The two fields share a record but not a category: `bar` is filed under Appearance and
// `reopen_seconds` under Terminal, so refiling a setting means editing its notes, not moving the
// member. The range has to include 0, since that value ends closed tabs at once; its top, 600, is
// ten minutes. Counting from 0 in steps of 5, the starting 30 is the sixth step. `30U` is
// unsigned, as the member is.
inline const auto& Tabs::fields() {
  static const auto table = std::tuple{
      field("bar", &Tabs::bar, TabBar::Always)
          .notes({.title = "Tab bar",
                  .description =
                      "Where the tabs show: a bar at the top, always, with + and the list of "
                      "shells\n(\"always\"); a bar only once there are two tabs (\"auto\"); or a "
                      "sidebar on the left\nwith each tab's folder and state.",
                  .category = "Appearance",
                  .group = "Window",
                  .keywords = {"tabs", "vertical", "sidebar"}}),
      field("reopen_seconds", &Tabs::reopen_seconds, 30U)
          .range(0, 600)
          .notes(
              {.title = "Reopen closed tabs for",
               .description =
                   "How long a closed tab, pane or window can be reopened (Reopen closed tab), "
                   "its\nshells and programs still running; then they end. Closing one where a "
                   "program runs\ndoesn't ask first while this is on, as it can be brought back. "
                   "0 ends them at once,\nand asks before closing running programs.",
               .category = "Terminal",
               .keywords = {"undo", "close", "restore", "tab"},
               .step = 5,
               .unit = "s",
               .control = "slider"}),
  };
  // Refers to the function's static, not to a temporary, so a caller may keep the reference after
  // the call. Returning a local without `static` here would leave it dangling.
  return table;
}

// `pull_requests` starts as `false`, the same as the member's initialiser, so a blank record
// doesn't ask for `gh` either. `review_command` has no third argument: what is used without a
// command depends on the agents found on the computer, so no fixed text could stand for it. The
// placeholder is an example for the user to see, not a starting value. The command is one string,
// unlike the editor's list, as it is typed at a shell prompt, where the shell splits it into
// arguments.
inline const auto& Git::fields() {
  static const auto table = std::tuple{
      field("pull_requests", &Git::pull_requests, false)
          .notes({.title = "Pull requests and checks",
                  .description =
                      "Show each tab's pull request and the checks on its branch, from GitHub "
                      "(D150): in\nthe vertical tabs, the tab's tooltip and the Git panel. Read "
                      "through your own `gh`\nand its login, once a minute for each branch while "
                      "a window shows the vertical\ntabs or the Git panel; GitHub is asked only "
                      "about the branches shown. Off: Marlinth\nnever runs `gh`.",
                  .category = "Terminal",
                  .keywords = {"github", "gh", "pull request", "pr", "ci", "checks", "actions",
                               "worktree", "branch"}}),
      field("review_command", &Git::review_command)
          .notes(
              {.title = "Review command",
               .description =
                   "The command that reviews a repository's changes, `{prompt}` where the "
                   "review's\ninstructions go, quoted (D151): `claude -p {prompt}`, `codex "
                   "exec {prompt}`. It's\ntyped at the prompt of a pane beside, for you to "
                   "run, never run for you. Empty: the\ncoding agent in the pane, else the "
                   "first of Claude Code, Codex, Gemini CLI, OpenCode,\nCursor Agent and "
                   "GitHub Copilot CLI that's installed.",
               .category = "Terminal",
               .keywords = {"review", "agent", "claude", "codex", "gemini", "diff", "code review"},
               .placeholder = "claude -p {prompt}",
               .local = true}),
  };
  return table;
}

// `hotkey` starts as the word "none" rather than as empty text, so code that reads it must know
// that word. Its notes name macOS and Windows; the other two fields name no platform.
// `uint8_t{40}` has the member's own type, where a bare 40 would be an `int`. With a range of 20
// to 100 and a step of 5, 40 is four steps above the lowest height. The names inside `.notes` must
// keep the order in which the notes type declares them, or the code doesn't compile.
inline const auto& QuickTerminal::fields() {
  static const auto table = std::tuple{
      field("hotkey", &QuickTerminal::hotkey, "none")
          .notes({.title = "Quick terminal key",
                  .description = "The key that shows and hides the quick terminal from anywhere, "
                                 "even with another\napp in front; \"none\" leaves it to the "
                                 "command palette. It takes the key from every\nother app.",
                  .category = "Keys",
                  .group = "App and windows",
                  .keywords = {"hotkey", "global", "dropdown", "quake"},
                  .platforms = {"macos", "windows"},
                  .control = "binding",
                  .local = true}),
      field("height", &QuickTerminal::height, uint8_t{40})
          .range(20, 100)
          .notes({.title = "Quick terminal height",
                  .description =
                      "How much of the screen's height the quick terminal takes, in percent.",
                  .category = "Appearance",
                  .keywords = {"hotkey", "dropdown", "quake"},
                  .step = 5}),
      field("hide_on_unfocus", &QuickTerminal::hide_on_unfocus, true)
          .notes({.title = "Hide quick terminal when unfocused",
                  .description = "Hide the quick terminal when another window gets the keyboard.",
                  .category = "Terminal",
                  .group = "Sessions and tabs",
                  .keywords = {"hotkey", "dropdown", "quake", "autohide"}}),
  };
  return table;
}

inline const auto& Editor::fields() {
  static const auto table = std::tuple{
      field("command", &Editor::command)
          .notes({.title = "Editor",
                  .description =
                      "The command that opens the config file: the program, then its arguments, "
                      "with\n`{file}` and `{line}` filled in, like [\"code\", \"-g\", "
                      "\"{file}:{line}\"]. Empty: your\n$VISUAL or $EDITOR in a new window if "
                      "Marlinth was started with one, else the\nsystem's text editor.",
                  .category = "Advanced",
                  .keywords = {"open", "config file", "vim", "code"},
                  .placeholder = "$VISUAL, $EDITOR or the system's editor",
                  .local = true}),
  };
  return table;
}

// `check` starts as `true` although the member's initialiser is `false`, so a blank `Updates` has
// the check off. The enum values are given by name, so reordering the enumerators doesn't change
// which one is the start. The descriptions state what is sent and when a connection is made; a
// change to that behaviour needs a change to these texts. In them the source's line ends count for
// nothing, as adjacent literals are joined: a break appears only at `\n`, and a piece that ends
// mid-line needs its trailing space.
inline const auto& Updates::fields() {
  static const auto table = std::tuple{
      field("check", &Updates::check, true)
          .notes(
              {.title = "Check for updates",
               .description =
                   "Once a day, ask updates.marlinth.dev whether a newer Marlinth is out, and "
                   "say so once\nwhen one is. Nothing about you or this computer is sent: not "
                   "your version, not what\nsystem it is. Off: Marlinth connects nowhere by "
                   "itself; About still checks when you\nask.",
               .category = "Advanced",
               .keywords = {"update", "new version", "upgrade", "download", "network", "privacy"}}),
      field("channel", &Updates::channel, UpdateChannel::Stable)
          .notes({.title = "Updates to offer",
                  .description = "Which versions are offered: releases, or pre-releases too, to "
                                 "try what's coming.",
                  .category = "Advanced",
                  .keywords = {"update", "beta", "pre-release", "channel", "stable"}}),
      field("install", &Updates::install, UpdateInstall::Automatic)
          .notes(
              {.title = "Installing updates",
               .description =
                   "What happens when a newer version is out. Automatic: it's downloaded and "
                   "checked in\nthe background, then installed when Marlinth next restarts or "
                   "quits (it says so once,\nwith Restart now); your sessions keep running "
                   "through it. Ask: Install first. Off:\nonly said, with its download. Where "
                   "Marlinth can't install itself (a package for\neveryone on the computer, a "
                   "copy run from its disk image), it's only said.",
               .category = "Advanced",
               .keywords = {"update", "install", "automatic", "download", "restart", "upgrade"}}),
  };
  return table;
}

// `enabled` starts as `false`, as its initialiser does, so a blank record has the AI features off
// as well. `model` holds a name rather than a position, so reordering the list of models doesn't
// change which one is meant. Only `model` carries `.ai` and a control of its own, "ai-model";
// `enabled` has neither, and being marked apart it must not be taken for one of the settings it
// governs.
inline const auto& Ai::fields() {
  static const auto table = std::tuple{
      field("enabled", &Ai::enabled, false)
          .notes({.title = "Enable AI features",
                  .description = "Explain a command and its output, or turn a description into a "
                                 "command, with a model\nyou choose: your own key, or one running "
                                 "on this computer. Nothing is sent until\nyou press Send, and you "
                                 "see exactly what's sent first. Off: no AI anywhere.",
                  .category = "AI",
                  .keywords = {"ai", "llm", "model", "assistant", "claude", "openai", "ollama",
                               "explain"}}),
      field("model", &Ai::model)
          .notes({.title = "Model",
                  .description =
                      "The model to ask, by its name in the list of models. Empty: the first one.",
                  .category = "AI",
                  .keywords = {"ai", "llm", "provider", "profile"},
                  .placeholder = "The first model",
                  .control = "ai-model",
                  .ai = true}),
  };
  return table;
}

// A folder's path can differ between computers even where the contents are shared, say
// `/home/me/sync` on one and `D:\sync` on another, which is why `.local` fits this field. The
// placeholder "Off" is text to show while no folder is set, not a value to store.
inline const auto& Syncing::fields() {
  static const auto table = std::tuple{
      field("folder", &Syncing::folder)
          .notes(
              {.title = "Sync folder",
               .description =
                   "A folder your other computers see too, in iCloud Drive, Dropbox, OneDrive "
                   "or a git\ncheckout. Each computer writes a file of its own there and "
                   "reads the others'; the\nnewest change to each setting and entry wins. "
                   "Keys, the font, window sizes, shells,\nfolders and programs stay on each "
                   "computer, and no AI or SSH key ever goes there.\nEmpty: off.",
               .category = "Sync",
               .keywords = {"sync", "icloud", "dropbox", "onedrive", "other computers", "settings"},
               .placeholder = "Off",
               .local = true}),
  };
  return table;
}

}  // namespace marlinth::config
