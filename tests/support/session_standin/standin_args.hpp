#pragma once
// The command line of `marlinth-session serve` as the coordinator writes it,
// read by the test stand-in for the session host.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/session_id.hpp"

namespace marlinth::testing {

struct ServeArgs {
  ipc::SessionId id;
  std::string rows;
  std::string cols;
  std::string cell;
  std::optional<std::string> cwd;
  bool shell_integration = false;
  std::optional<std::string> term;
  std::optional<std::string> shell_id;
  std::optional<std::string> init;
  std::string cmd_clink;
  std::optional<std::string> from;
  std::optional<std::string> program;
  std::vector<std::string> args;
};

// `args` after the program name; the error is a text for "error: {}".
std::expected<ServeArgs, std::string> parse_serve_args(std::span<const std::string_view> args);

}  // namespace marlinth::testing
