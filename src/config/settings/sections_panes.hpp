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

struct Terminal {
  std::vector<std::string> shell;
  std::string default_shell;
  CmdClink cmd_clink{};
  uint32_t scrollback = 0;
  bool shell_integration = false;
  bool image_files = false;
  std::string term;
  SshTerminfo ssh_terminfo{};
  std::vector<std::string> ssh_terminfo_skip;

  static constexpr RecordInfo info{"Terminal", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Terminal);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("shell", &Terminal::shell),
        field("default_shell", &Terminal::default_shell, "auto"),
        field("cmd_clink", &Terminal::cmd_clink, CmdClink::Auto),
        field("scrollback", &Terminal::scrollback, 10000U).range(0, 100000),
        field("shell_integration", &Terminal::shell_integration, true),
        field("image_files", &Terminal::image_files, true),
        field("term", &Terminal::term, "auto"),
        field("ssh_terminfo", &Terminal::ssh_terminfo, SshTerminfo::Fallback),
        field("ssh_terminfo_skip", &Terminal::ssh_terminfo_skip),
    };
    return table;
  }
  friend bool operator==(const Terminal&, const Terminal&) = default;
};

struct Blocks {
  Gutter gutter{};
  uint32_t notify_after = 0;
  bool find_errors = false;

  static constexpr RecordInfo info{"Blocks", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Blocks);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("gutter", &Blocks::gutter, Gutter::Status),
        field("notify_after", &Blocks::notify_after, 10U).range(0, 3600),
        field("find_errors", &Blocks::find_errors, true),
    };
    return table;
  }
  friend bool operator==(const Blocks&, const Blocks&) = default;
};

struct Notifications {
  bool desktop = false;
  bool programs = false;
  Bell bell{};
  bool guess_agents = false;
  bool agents_elsewhere = false;
  std::vector<std::string> claude_folders;
  std::vector<std::string> alert_command;
  AlertWhen alert_when{};

  static constexpr RecordInfo info{"Notifications", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Notifications);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("desktop", &Notifications::desktop, true),
        field("programs", &Notifications::programs, true),
        field("bell", &Notifications::bell, Bell::Attention),
        field("guess_agents", &Notifications::guess_agents, true),
        field("agents_elsewhere", &Notifications::agents_elsewhere, true),
        field("claude_folders", &Notifications::claude_folders),
        field("alert_command", &Notifications::alert_command),
        field("alert_when", &Notifications::alert_when, AlertWhen::Away),
    };
    return table;
  }
  friend bool operator==(const Notifications&, const Notifications&) = default;
};

struct Replay {
  bool enabled = false;
  uint32_t memory = 0;

  static constexpr RecordInfo info{"Replay", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Replay);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("enabled", &Replay::enabled, true),
        field("memory", &Replay::memory, 16U).range(1, 1024),
    };
    return table;
  }
  friend bool operator==(const Replay&, const Replay&) = default;
};

struct Sessions {
  bool keep_on_quit = false;
  bool confirm_close = false;

  static constexpr RecordInfo info{"Sessions", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Sessions);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("keep_on_quit", &Sessions::keep_on_quit, true),
        field("confirm_close", &Sessions::confirm_close, true),
    };
    return table;
  }
  friend bool operator==(const Sessions&, const Sessions&) = default;
};

struct Control {
  bool outside_programs = false;

  static constexpr RecordInfo info{"Control", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Control);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("outside_programs", &Control::outside_programs, false),
    };
    return table;
  }
  friend bool operator==(const Control&, const Control&) = default;
};

}  // namespace marlinth::config
