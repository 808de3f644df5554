#pragma once
// The records several coordinator messages carry: what to run (LaunchSpec),
// the screen size (base::TermSize), the terminal and shell options of the
// later session-start requests, and the coordinator's description of one
// session (SessionInfo). Fields in wire order.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/term_size.hpp"
#include "ipc/codec/codec.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::ipc {

struct LaunchSpec {
  std::optional<std::string> program;  // absent: the user's login shell
  std::vector<std::string> args;       // used only with `program`
  std::optional<std::string> cwd;
  static constexpr auto fields =
      std::tuple{&LaunchSpec::program, &LaunchSpec::args, &LaunchSpec::cwd};
  friend bool operator==(const LaunchSpec&, const LaunchSpec&) = default;
};

struct TermOptions {
  bool shell_integration = false;
  std::optional<std::string> term;
  static constexpr auto fields = std::tuple{&TermOptions::shell_integration, &TermOptions::term};
  friend bool operator==(const TermOptions&, const TermOptions&) = default;
};

// The same values in the same order as the setting terminal.cmd_clink.
enum class CmdClink { Auto, Inject, Off };
constexpr uint32_t wire_variant_count(CmdClink) {
  return 3;
}
// "auto", "inject" or "off", as the session host takes it.
std::string_view cmd_clink_word(CmdClink clink);

struct ShellOptions {
  std::optional<std::string> shell_id;
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::string> init;
  CmdClink cmd_clink = CmdClink::Auto;
  static constexpr auto fields = std::tuple{&ShellOptions::shell_id, &ShellOptions::env,
                                            &ShellOptions::init, &ShellOptions::cmd_clink};
  friend bool operator==(const ShellOptions&, const ShellOptions&) = default;
};

struct SessionInfo {
  SessionId id;
  std::string endpoint;
  uint32_t pid = 0;  // 0: the host is too old to describe itself
  std::string label;
  static constexpr auto fields =
      std::tuple{&SessionInfo::id, &SessionInfo::endpoint, &SessionInfo::pid, &SessionInfo::label};
  friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

void encode_session_info(codec::BodyEncoder& out, const SessionInfo& info);

}  // namespace marlinth::ipc

namespace marlinth::ipc::codec {

// The shared size record lives in base; its wire form is four u16 varints.
template <>
struct Wire<base::TermSize> {
  static void encode(BodyEncoder& out, const base::TermSize& size);
  [[nodiscard]] static Decoded<base::TermSize> decode(BodyDecoder& in);
};

}  // namespace marlinth::ipc::codec
