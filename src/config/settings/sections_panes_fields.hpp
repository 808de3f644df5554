/*
 * Ties each key of the session sections to its member, with a default for most, a range for
 * numbers, and the texts and hints that present it. Each fields() builds its tuple on the first
 * call and returns a reference to that one static object afterwards; if two threads arrive first
 * together, the language makes one wait while the other builds it. The texts also set down how
 * settings depend on each other across tables: shell integration makes blocks, a finished block
 * can raise a notice, and Notifications decides how that notice shows. Changing one default can
 * therefore change what another setting does.
 */
#pragma once
// The descriptor tables of the records of sections_panes.hpp (see descriptor.hpp).
// They live apart from the records so that only the files that walk a
// table compile it.

#include <tuple>

#include "config/settings/sections_panes.hpp"

namespace marlinth::config {

// Two fields choose the program of a new session, in a fixed order: shell if it isn't empty, else
// default_shell, whose "auto" stands for the login shell or, on Windows, the first available of
// PowerShell 7, Windows PowerShell and cmd. With shell set to ["fish"] and default_shell to "zsh",
// sessions run fish. The list fields, shell and ssh_terminfo_skip, name no default here, and their
// members start as empty vectors. scrollback takes its upper bound from kMaxScrollback, so the two
// limits can't drift apart.
inline const auto& Terminal::fields() {
  // The $TERM fields form a chain of their own. "auto" tells programs "marlinth" only where the
  // terminfo entry is installed and shell integration keeps SSH working, else "xterm-256color".
  // ssh_terminfo matters only once programs are told "marlinth", and ssh_terminfo_skip only when
  // that is set to install. Shell integration thus reaches further than blocks: without it "auto"
  // falls back to "xterm-256color", and image_files can't show pictures.
  static const auto table = std::tuple{
      field("shell", &Terminal::shell)
          .notes({.title = "Shell",
                  .description = "The program to run in new sessions, with its arguments. Empty: "
                                 "your login shell.",
                  .category = "Terminal",
                  .keywords = {"command", "program", "zsh", "bash", "fish", "pwsh"},
                  .placeholder = "Your login shell",
                  .local = true}),
      field("default_shell", &Terminal::default_shell, "auto")
          .notes({.title = "Default shell",
                  .description =
                      "The shell new tabs and windows start, by its ID from the list of shells "
                      "(\"zsh\",\n\"pwsh\", \"wsl:Ubuntu\", \"git-bash\", or one of your own "
                      "`[[shells]]`). \"auto\": your\nlogin shell; on Windows PowerShell 7, else "
                      "Windows PowerShell, else cmd. \"Shell\"\nwins when it's set.",
                  .category = "Shells",
                  .group = "Default shell",
                  .keywords = {"shell", "new tab", "wsl", "git bash", "cmd", "powershell", "zsh",
                               "bash", "fish", "nushell"},
                  .placeholder = "auto",
                  .control = "shell",
                  .local = true}),
      field("cmd_clink", &Terminal::cmd_clink, CmdClink::Auto)
          .notes(
              {.title = "Clink in cmd",
               .description =
                   "Clink for cmd, which gives its commands exit codes: use it when it's already "
                   "loaded\ninto every cmd (\"auto\"), load an installed Clink into Marlinth's "
                   "cmd only (\"inject\"),\nor never (\"off\"). Marlinth never installs it.",
               .category = "Shells",
               .group = "Default shell",
               .keywords = {"clink", "cmd", "command prompt", "exit codes", "blocks"},
               .platforms = {"windows"},
               .local = true}),
      field("scrollback", &Terminal::scrollback, 10000U)
          .range(0, kMaxScrollback)
          .notes({.title = "Scrollback lines",
                  .description = "Lines of history each new session keeps.",
                  .category = "Terminal",
                  .group = "Scrolling",
                  .keywords = {"history", "buffer"},
                  .step = 1000}),
      field("shell_integration", &Terminal::shell_integration, true)
          .notes({.title = "Shell integration",
                  .description =
                      "Load Marlinth's shell integration into bash (4 and later), zsh, fish and "
                      "PowerShell\nwhen it starts them, so commands become blocks. It only adds "
                      "invisible marks around\nthe prompt and reads your startup files as usual. "
                      "Off: shells start exactly as\nelsewhere, and `marlinth shell-integration` "
                      "prints it for loading by hand.",
                  .category = "Terminal",
                  .keywords = {"blocks", "prompt", "marks", "osc 133", "commands"}}),
      field("image_files", &Terminal::image_files, true)
          .notes(
              {.title = "Show image files as pictures",
               .description =
                   "When a command's whole output is an image file (`cat picture.png`: PNG, JPEG "
                   "or\nGIF), show the picture instead of its bytes, fitted to the pane. Needs "
                   "the shell\nintegration (over SSH, the remote shell's); anything that isn't a "
                   "whole image shows\nas text, as it would otherwise.",
               .category = "Terminal",
               .keywords = {"cat", "image", "picture", "png", "jpeg", "gif", "inline", "photo"}}),
      field("term", &Terminal::term, "auto")
          .notes({.title = "Terminal type",
                  .description =
                      "What programs are told this terminal is ($TERM). \"auto\": \"marlinth\" "
                      "where Marlinth's\nterminfo entry is installed and shell integration keeps "
                      "SSH working (see \"SSH\nterminfo\"), else \"xterm-256color\", which every "
                      "system knows. Or any terminfo name.",
                  .category = "Terminal",
                  .group = "SSH and TERM",
                  .keywords = {"TERM", "terminfo", "xterm", "ssh"},
                  .placeholder = "auto"}),
      field("ssh_terminfo", &Terminal::ssh_terminfo, SshTerminfo::Fallback)
          .notes({.title = "SSH terminfo",
                  .description = "When programs are told \"marlinth\", what an SSH connection to "
                                 "a host without\nMarlinth's terminfo entry does: tell the host "
                                 "\"xterm-256color\" (\"fallback\"), or\ninstall the entry there "
                                 "in ~/.terminfo the first time (\"install\").",
                  .category = "Terminal",
                  .group = "SSH and TERM",
                  .keywords = {"TERM", "terminfo", "ssh", "remote", "install"}}),
      field("ssh_terminfo_skip", &Terminal::ssh_terminfo_skip)
          .notes({.title = "Hosts without terminfo install",
                  .description = "Hosts (patterns like \"*.example.com\") never to install the "
                                 "terminfo entry on.",
                  .category = "Terminal",
                  .group = "SSH and TERM",
                  .keywords = {"TERM", "terminfo", "ssh", "skip", "exclude"}}),
  };
  // Bind the result with const auto&; plain auto would copy the whole tuple with all its entries.
  return table;
}

// These work on blocks, which exist only in shells with the shell integration. notify_after is
// inclusive: at 10, a command that ran 10 seconds notifies and one that ran 9 doesn't. The command
// must also finish out of sight, so one in the pane you are looking at stays quiet however long it
// ran. Zero has to be tested on its own, since "ran at least 0 seconds" would hold for every
// command instead of none.
inline const auto& Blocks::fields() {
  // The category follows what a setting affects, not the record it lives in: the gutter is under
  // Appearance while its neighbours are under Terminal. The key is the separate first argument of
  // field, so changing a category or group doesn't rename the setting.
  static const auto table = std::tuple{
      field("gutter", &Blocks::gutter, Gutter::Status)
          .notes(
              {.title = "Block gutter",
               .description =
                   "What the strip left of the terminal shows for each command: a check or a "
                   "cross\n(\"status\"), also the exit code, how long it ran and when (\"full\": "
                   "durations from a\nsecond, the time once a minute and under the pointer), or "
                   "nothing (\"off\"). It only\nappears in shells with shell integration.",
               .category = "Appearance",
               .keywords = {"blocks", "exit code", "status", "duration", "timestamp", "commands"}}),
      field("notify_after", &Blocks::notify_after, 10U)
          .range(0, 3600)
          .notes({.title = "Notify when a long command finishes",
                  .description = "A command that ran at least this many seconds and finishes while "
                                 "you can't see it\n(its window is in the background, or its tab "
                                 "hidden) notifies you, as\n`[notifications]` says. 0: never.",
                  .category = "Terminal",
                  .group = "Notifications",
                  .keywords = {"notification", "alert", "done", "long-running", "blocks"},
                  .step = 5}),
      field("find_errors", &Blocks::find_errors, true)
          .notes({.title = "Find errors in output",
                  .description =
                      "Look through commands' output for the errors and warnings "
                      "compilers, linters, test\nrunners and tracebacks print about a "
                      "file and line (`src/main.rs:12:5`), and list\nthem in the Errors "
                      "panel. Looked for beside the\nterminal, never slowing it; nothing "
                      "leaves this computer. Off: the Errors panel\nstays empty.",
                  .category = "Terminal",
                  .keywords = {"errors", "warnings", "problems", "compiler", "build", "tests",
                               "traceback", "errors panel"}}),
  };
  return table;
}

// The fields act at different stages. programs decides whether OSC notices from programs are let
// in at all; desktop decides whether a notice that got in is shown on the desktop or only marks
// the pane and tab; alert_command runs a program besides, when alert_when allows. With programs
// off and desktop on, an OSC 9 message is ignored while `marlinth notify` and long commands still
// show. claude_folders adds to the folders found without it, so an empty list doesn't mean that
// none are used.
inline const auto& Notifications::fields() {
  // alert_when starts at Away but has no effect while alert_command is empty, as it is to begin
  // with. A command that is set runs without a shell, so filled-in text stays one argument:
  // ["notify", "{message}"] gets the message "a; b" whole, semicolon included. A shell's -c would
  // read that same text as two commands, which is why a placeholder there keeps the command from
  // running. The limit of one run in 10 seconds counts for each pane, so two panes can alert
  // within the same 10 seconds.
  static const auto table = std::tuple{
      field("desktop", &Notifications::desktop, true)
          .notes({.title = "Desktop notifications",
                  .description = "Show a notification on the desktop when one comes for a pane you "
                                 "can't see (its\nwindow is in the background, or its tab hidden). "
                                 "Off: the pane and its tab are\nonly marked for attention.",
                  .category = "Terminal",
                  .keywords = {"notification", "alert", "agent", "osc 9", "toast", "banner"}}),
      field("programs", &Notifications::programs, true)
          .notes({.title = "Notifications from programs",
                  .description = "Let programs send notifications (OSC 9, 99 and 777), as coding "
                                 "agents do when they\nneed you. Off: those are ignored; "
                                 "`marlinth notify` and long commands still notify.",
                  .category = "Terminal",
                  .keywords = {"notification", "agent", "osc 9", "osc 99", "osc 777", "claude",
                               "codex", "gemini", "antigravity", "agy"}}),
      field("bell", &Notifications::bell, Bell::Attention)
          .notes({.title = "Bell",
                  .description = "What the bell does in a pane you can't see: mark it for "
                                 "attention, or nothing.",
                  .category = "Terminal",
                  .keywords = {"bell", "beep", "alert", "attention", "bel"}}),
      field("guess_agents", &Notifications::guess_agents, true)
          .notes({.title = "Guess agents' status",
                  .description =
                      "Guess what a coding agent that doesn't say it is doing (Codex, Gemini "
                      "CLI, OpenCode\nand others today, D117): working while its screen keeps "
                      "changing without you\ntyping, needing you when it goes quiet after; "
                      "Gemini CLI's own window title says\nmore. Shown on its tab and in the "
                      "Agents panel. An agent that reports it itself\n(Claude Code) is guessed "
                      "only when it doesn't, as after `/fork`. Off: only reports\nshow.",
                  .category = "Terminal",
                  .keywords = {"agent", "status", "codex", "gemini", "opencode", "aider", "working",
                               "activity", "agents panel"}}),
      field("agents_elsewhere", &Notifications::agents_elsewhere, true)
          .notes({.title = "Agents elsewhere",
                  .description =
                      "List the Claude Code and Codex sessions running elsewhere on this "
                      "computer in the\nAgents panel, as the agents list them themselves (D119): "
                      "in their background\nservices, in other terminals, in their apps. Read "
                      "only while a window shows the\npanel, with `claude agents --json` and "
                      "from Codex's own service when it runs;\nnothing is sent anywhere. Off: "
                      "only the agents in Marlinth's panes show.",
                  .category = "Terminal",
                  .keywords = {"agent", "claude", "codex", "background", "sessions", "agents panel",
                               "other terminals"}}),
      field("claude_folders", &Notifications::claude_folders)
          .notes(
              {.title = "Claude Code folders",
               .description =
                   "Folders Claude Code keeps its state in (its CLAUDE_CONFIG_DIR) that Marlinth "
                   "doesn't\nfind itself, like [\"~/work/claude\"]. Found without this: "
                   "~/.claude, the\nCLAUDE_CONFIG_DIR Marlinth was started with, and the "
                   "~/.claude-* folders Claude Code\nhas used.",
               .category = "Terminal",
               .keywords = {"agent", "claude", "CLAUDE_CONFIG_DIR", "config dir", "agents panel"},
               .placeholder = "~/.claude and ~/.claude-* are found",
               .local = true}),
      field("alert_command", &Notifications::alert_command)
          .notes(
              {.title = "Alert command",
               .description =
                   "A program to run when a pane wants you, to reach you away from this computer "
                   "(D139):\ncurl to ntfy, Pushover or a chat's webhook, say (recipes in "
                   "docs/agents.md). Its\narguments with {title}, {message}, {pane} and "
                   "{computer} filled in ({title_json} and\n{message_json} as JSON strings, "
                   "quotes and all), the message on its input too. Run\nwithout a shell, at most "
                   "once every 10 seconds for a pane; a shell's -c with a\n{placeholder} in it "
                   "isn't run, as what a program printed would run there. Empty: off.",
               .category = "Terminal",
               .keywords = {"alert", "phone", "push", "ntfy", "pushover", "slack", "webhook",
                            "away", "agent", "notification", "command"},
               .placeholder = "Off",
               .local = true}),
      field("alert_when", &Notifications::alert_when, AlertWhen::Away)
          .notes({.title = "Alert when",
                  .description = "When the alert command runs: for what you can't see (as "
                                 "desktop notifications), also\nwhen Marlinth has had no key or "
                                 "click for 2 minutes (you're away), or for every\nnotification.",
                  .category = "Terminal",
                  .keywords = {"alert", "phone", "push", "away", "idle"}}),
  };
  return table;
}

// memory counts only while enabled is on. It limits one session, so the total grows with their
// number: ten sessions at the default of 16 may hold 160 MB, and at the top value of 1024 about 10
// GB. The range starts at 1, so enabled is the only way to turn replay off.
inline const auto& Replay::fields() {
  // The upper bound of 1024 megabytes is 2^30 bytes, which still fits in 32 bits. A bound of 4096
  // would be 2^32 and wrap to 0 if converted in the member's own type, so widen before multiplying
  // if it is ever raised that far.
  static const auto table = std::tuple{
      field("enabled", &Replay::enabled, true)
          .notes({.title = "Instant Replay",
                  .description = "Keep how each session's screen looked as it changed, to go back "
                                 "through it with\nInstant Replay. Kept in memory by the session's "
                                 "own process, never on disk. Off: no\nscreens are kept.",
                  .category = "Terminal",
                  .keywords = {"replay", "rewind", "history", "record", "time", "earlier"}}),
      field("memory", &Replay::memory, 16U)
          .range(1, 1024)
          .notes({.title = "Replay memory per session",
                  .description =
                      "Memory each session may keep for Instant Replay, in megabytes. When it's "
                      "full, the\noldest screens go first; mostly text keeps many minutes.",
                  .category = "Terminal",
                  .keywords = {"replay", "memory", "megabytes", "history"},
                  .step = 8}),
  };
  return table;
}

// confirm_close depends on keep_on_quit in one case: quitting asks only when sessions aren't kept,
// since only then do the running programs end. With both on, as they start, quitting during a
// build asks nothing; with keep_on_quit off it asks and names the build. Closing a pane, tab or
// window asks either way. A shell waiting at its prompt doesn't count as a running program, so
// closing an idle pane asks nothing.
inline const auto& Sessions::fields() {
  // Both defaults are true, while the record's own initialisers are false. A Sessions made without
  // this table says the opposite: end the programs on quitting, and don't ask.
  static const auto table = std::tuple{
      field("keep_on_quit", &Sessions::keep_on_quit, true)
          .notes(
              {.title = "Keep sessions when quitting",
               .description =
                   "Keep your shells and programs running when Marlinth quits, and bring back "
                   "every\nwindow, tab and split the next time it opens. Off: quitting ends "
                   "them. A crash or an\nupdate keeps them either way.",
               .category = "Terminal",
               .keywords = {"persist", "restore", "reattach", "resume", "detach", "background"}}),
      field("confirm_close", &Sessions::confirm_close, true)
          .notes({.title = "Ask before closing running programs",
                  .description = "Ask before closing a pane, tab or window, or quitting without "
                                 "keeping sessions,\nwhile a program other than the shell at its "
                                 "prompt runs there; the question names\nit (G14).",
                  .category = "Terminal",
                  .keywords = {"close", "confirm", "quit", "running", "warning"}}),
  };
  return table;
}

// Off doesn't shut control down altogether: programs started in Marlinth's panes keep it, and
// `marlinth stop` works from anywhere. Whoever applies this setting therefore has to find out
// first where the caller was started, and look at the switch only for one from outside. Turning it
// on grants more than reading, since typing into a pane runs things with that shell's rights.
inline const auto& Control::fields() {
  // The default equals the member's own initialiser, so a Control made without this table also
  // keeps outside programs out. Changing it here alone would make the two disagree.
  static const auto table = std::tuple{
      field("outside_programs", &Control::outside_programs, false)
          .notes({.title = "Programs outside Marlinth can control it",
                  .description =
                      "Let programs that weren't started in Marlinth control it: list panes, read "
                      "their\noutput, type into them and open tabs running a program, with "
                      "`marlinth` and\n`marlinth mcp`. Off, only Marlinth and the programs started "
                      "in its panes can (what you\ntype, agents and their hooks); `marlinth stop` "
                      "works from anywhere. On macOS a\nprogram let in this way can use Marlinth's "
                      "privacy permissions, such as Full Disk\nAccess, through your shells.",
                  .category = "Terminal",
                  .keywords = {"security", "remote control", "cli", "mcp", "agent", "send-text",
                               "outside", "automation"},
                  .local = true}),
  };
  return table;
}

}  // namespace marlinth::config
