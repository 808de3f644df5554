#pragma once
// The session host's command line: the usage text and the options of `serve`
// and `dump`, read with base's option reader (base/options.hpp).
//
// Parsing is pure (arguments in, records or an error out) so every message
// can be checked without starting anything. Option values are taken
// verbatim, even when they begin with "-"; a value option given twice keeps
// the last value, `--env` and `--input` accumulate. Numbers follow
// base/parse_number.hpp; the session ID is ipc's.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "ipc/session_id.hpp"
#include "shells/cmd_clink.hpp"

namespace marlinth::session {

// Exactly what `--help` prints.
extern const std::string_view kUsageText;

enum class CommandLineError {
  ZeroSize,
  MissingId,
  BadId,
  BadCell,
  CellNeedsX,
  NoProgram,
};
std::string_view describe(CommandLineError error);

struct EnvPair {
  std::string name;
  std::string value;
  friend bool operator==(const EnvPair&, const EnvPair&) = default;
};

struct ServeArgs {
  std::optional<ipc::SessionId> id;  // required; checked after the size
  uint16_t rows = 24;
  uint16_t cols = 80;
  uint16_t cell_width = 0;
  uint16_t cell_height = 0;
  std::optional<std::string> cwd;
  std::vector<EnvPair> env;
  std::optional<std::string> term;
  std::optional<std::string> from;
  std::optional<std::string> init;
  std::optional<std::string> shell_id;
  shells::CmdClink cmd_clink = shells::CmdClink::Auto;
  bool shell_integration = false;
  std::optional<std::string> program;
  std::vector<std::string> args;
};

struct DumpArgs {
  uint16_t rows = 24;
  uint16_t cols = 80;
  std::optional<std::string> shell;
  std::vector<std::string> inputs;
  uint64_t idle_ms = 300;  // any u64 is accepted; `wait_quiet` saturates
  uint64_t timeout_ms = 5000;
  bool marks = false;
  std::optional<std::string> shell_id;
  shells::CmdClink cmd_clink = shells::CmdClink::Auto;
  bool shell_integration = false;
};

// `args` are the arguments after the command word. Covers the checks of the
// options themselves and the size; `--id` being present is checked by the
// caller after MARLINTH_SHELL_ENV, as the order of messages requires.
[[nodiscard]] base::Result<ServeArgs> parse_serve_args(std::span<const std::string_view> args);
[[nodiscard]] base::Result<DumpArgs> parse_dump_args(std::span<const std::string_view> args);

// MARLINTH_SHELL_ENV: lines of NAME=VALUE, where VALUE escapes a line feed
// as "\n" and a backslash as "\\". Lines without "=" or with an empty NAME
// are skipped.
std::vector<EnvPair> parse_shell_env(std::string_view text);
std::optional<EnvPair> parse_env_line(std::string_view line);

}  // namespace marlinth::session
