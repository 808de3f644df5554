/*
 * Holds the values of the settings for sessions and what surrounds them, in records of the same
 * shape as the look sections: members, a constexpr info and fields() for the key table. The
 * records lean on each other: Blocks needs the shell integration that Terminal switches on, and
 * its notices for long commands go out as Notifications says. Members start as zero, false or
 * empty, the opposite of the table's default for many switches, so a bare object is not a default
 * configuration.
 */
#pragma once
// The sections about what runs in a pane and around it: how sessions start,
// command blocks, notifications, Instant Replay, keeping sessions on quit, and
// which programs may control the system. See descriptor.hpp.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "config/settings/descriptor.hpp"
#include "config/settings/enums.hpp"

namespace marlinth::config {

// The most scrollback lines a session keeps, whoever asks for more.
inline constexpr uint32_t kMaxScrollback = 100000;

struct Terminal {
  // The program and its arguments as separate strings, like {"bash", "-l"}, so nothing has to be
  // split or quoted. When it isn't empty it wins over default_shell.
  std::vector<std::string> shell;
  std::string default_shell;
  // Present on every platform, though its table entry is marked for Windows alone.
  CmdClink cmd_clink{};
  uint32_t scrollback = 0;
  bool shell_integration = false;
  bool image_files = false;
  std::string term;
  SshTerminfo ssh_terminfo{};
  std::vector<std::string> ssh_terminfo_skip;

  static constexpr RecordInfo info{"Terminal", UnknownKeys::Skip, {.description = "Sessions."}};

  MARLINTH_SETTINGS_READERS(Terminal);
  static const auto& fields();  // sections_panes_fields.hpp
  friend bool operator==(const Terminal&, const Terminal&) = default;
};

struct Blocks {
  Gutter gutter{};
  // In seconds; 0 turns the notice off and doesn't mean at once.
  uint32_t notify_after = 0;
  bool find_errors = false;

  static constexpr RecordInfo info{
      "Blocks",
      UnknownKeys::Skip,
      {.description = "Command blocks: each command with its output, exit code and times, from the "
                      "shell\nintegration (D42)."}};

  MARLINTH_SETTINGS_READERS(Blocks);
  static const auto& fields();  // sections_panes_fields.hpp
  friend bool operator==(const Blocks&, const Blocks&) = default;
};

struct Notifications {
  bool desktop = false;
  bool programs = false;
  Bell bell{};
  bool guess_agents = false;
  bool agents_elsewhere = false;
  std::vector<std::string> claude_folders;
  // An argument list, not a command line. Empty means off, and alert_when then has nothing to
  // time.
  std::vector<std::string> alert_command;
  AlertWhen alert_when{};

  static constexpr RecordInfo info{
      "Notifications",
      UnknownKeys::Skip,
      {.description = "Notifications and attention: what programs ask for (OSC 9, 99 and 777), "
                      "`marlinth\nnotify`, long commands finishing, and the bell (D46)."}};

  MARLINTH_SETTINGS_READERS(Notifications);
  static const auto& fields();  // sections_panes_fields.hpp
  friend bool operator==(const Notifications&, const Notifications&) = default;
};

struct Replay {
  bool enabled = false;
  // In megabytes, so convert it before comparing it with a size in bytes.
  uint32_t memory = 0;

  static constexpr RecordInfo info{
      "Replay",
      UnknownKeys::Skip,
      {.description = "Instant Replay (D62): each session keeps how its screen looked as it "
                      "changed, to go back\nthrough."}};

  MARLINTH_SETTINGS_READERS(Replay);
  static const auto& fields();  // sections_panes_fields.hpp
  friend bool operator==(const Replay&, const Replay&) = default;
};

struct Sessions {
  bool keep_on_quit = false;
  // Covers quitting too, but only while keep_on_quit is off.
  bool confirm_close = false;

  static constexpr RecordInfo info{
      "Sessions",
      UnknownKeys::Skip,
      {.description =
           "The shells and programs in your panes, which keep running in the background (D40)."}};

  MARLINTH_SETTINGS_READERS(Sessions);
  static const auto& fields();  // sections_panes_fields.hpp
  friend bool operator==(const Sessions&, const Sessions&) = default;
};

struct Control {
  bool outside_programs = false;

  static constexpr RecordInfo info{
      "Control",
      UnknownKeys::Skip,
      {.description =
           "Which programs can control Marlinth through `marlinth` and `marlinth mcp`: list its "
           "panes,\nread what they show, type into them, open tabs running a program (D101)."}};

  MARLINTH_SETTINGS_READERS(Control);
  static const auto& fields();  // sections_panes_fields.hpp
  friend bool operator==(const Control&, const Control&) = default;
};

}  // namespace marlinth::config
