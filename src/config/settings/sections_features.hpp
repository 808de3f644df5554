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

  static constexpr RecordInfo info{"Tabs", UnknownKeys::Skip, {.description = "Tabs."}};

  MARLINTH_SETTINGS_READERS(Tabs);
  static const auto& fields() {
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
    return table;
  }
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
  static const auto& fields() {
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
            .notes({.title = "Review command",
                    .description =
                        "The command that reviews a repository's changes, `{prompt}` where the "
                        "review's\ninstructions go, quoted (D151): `claude -p {prompt}`, `codex "
                        "exec {prompt}`. It's\ntyped at the prompt of a pane beside, for you to "
                        "run, never run for you. Empty: the\ncoding agent in the pane, else the "
                        "first of Claude Code, Codex, Gemini CLI, OpenCode,\nCursor Agent and "
                        "GitHub Copilot CLI that's installed.",
                    .category = "Terminal",
                    .keywords = {"review", "agent", "claude", "codex", "gemini", "diff",
                                 "code review"},
                    .placeholder = "claude -p {prompt}",
                    .local = true}),
    };
    return table;
  }
  friend bool operator==(const Git&, const Git&) = default;
};

struct QuickTerminal {
  std::string hotkey;
  uint8_t height = 0;
  bool hide_on_unfocus = false;

  static constexpr RecordInfo info{
      "QuickTerminal",
      UnknownKeys::Skip,
      {.description = "The quick terminal: a window that drops down from the top of the screen on "
                      "a key, and\nhides again on the same key."}};

  MARLINTH_SETTINGS_READERS(QuickTerminal);
  static const auto& fields() {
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
  friend bool operator==(const QuickTerminal&, const QuickTerminal&) = default;
};

struct Editor {
  std::vector<std::string> command;

  static constexpr RecordInfo info{
      "Editor",
      UnknownKeys::Skip,
      {.description = "Opening the config file from the settings window and notices."}};

  MARLINTH_SETTINGS_READERS(Editor);
  static const auto& fields() {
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
  friend bool operator==(const Editor&, const Editor&) = default;
};

struct Updates {
  bool check = false;
  UpdateChannel channel{};
  UpdateInstall install{};

  static constexpr RecordInfo info{
      "Updates",
      UnknownKeys::Skip,
      {.description = "The update check (D153): once a day, whether a newer Marlinth is out."}};

  MARLINTH_SETTINGS_READERS(Updates);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("check", &Updates::check, true)
            .notes({.title = "Check for updates",
                    .description =
                        "Once a day, ask updates.marlinth.dev whether a newer Marlinth is out, and "
                        "say so once\nwhen one is. Nothing about you or this computer is sent: not "
                        "your version, not what\nsystem it is. Off: Marlinth connects nowhere by "
                        "itself; About still checks when you\nask.",
                    .category = "Advanced",
                    .keywords = {"update", "new version", "upgrade", "download", "network",
                                 "privacy"}}),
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
  static const auto& fields() {
    static const auto table = std::tuple{
        field("enabled", &Ai::enabled, false)
            .notes({.title = "Enable AI features",
                    .description =
                        "Explain a command and its output, or turn a description into a "
                        "command, with a model\nyou choose: your own key, or one running "
                        "on this computer. Nothing is sent until\nyou press Send, and you "
                        "see exactly what's sent first. Off: no AI anywhere.",
                    .category = "AI",
                    .keywords = {"ai", "llm", "model", "assistant", "claude", "openai", "ollama",
                                 "explain"}}),
        field("model", &Ai::model)
            .notes(
                {.title = "Model",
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
  static const auto& fields() {
    static const auto table = std::tuple{
        field("folder", &Syncing::folder)
            .notes({.title = "Sync folder",
                    .description =
                        "A folder your other computers see too, in iCloud Drive, Dropbox, OneDrive "
                        "or a git\ncheckout. Each computer writes a file of its own there and "
                        "reads the others'; the\nnewest change to each setting and entry wins. "
                        "Keys, the font, window sizes, shells,\nfolders and programs stay on each "
                        "computer, and no AI or SSH key ever goes there.\nEmpty: off.",
                    .category = "Sync",
                    .keywords = {"sync", "icloud", "dropbox", "onedrive", "other computers",
                                 "settings"},
                    .placeholder = "Off",
                    .local = true}),
    };
    return table;
  }
  friend bool operator==(const Syncing&, const Syncing&) = default;
};

}  // namespace marlinth::config
