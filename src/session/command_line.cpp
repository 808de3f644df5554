#include "session/command_line.hpp"

#include <fmt/format.h>

#include <functional>
#include <limits>

namespace marlinth::session {

const std::string_view kUsageText =
    "Usage:\n"
    "  marlinth-session serve --id ID [options] [-- program [args...]]\n"
    "  marlinth-session dump [options]\n"
    "  marlinth-session demo\n"
    "\n"
    "serve: runs the program (default: your login shell) in a pseudo-terminal and serves it to\n"
    "clients on the session's endpoint until it ends. Prints \"ready\" once clients can connect,\n"
    "or \"error: ...\" if it can't start. The coordinator runs this for every session.\n"
    "  --id ID          Session ID (16 hex digits)\n"
    "  --rows N         Screen rows (default 24)\n"
    "  --cols N         Screen columns (default 80)\n"
    "  --cwd DIR        Working directory (default: your home directory)\n"
    "  --shell-integration\n"
    "                   Load the shell integration into bash, zsh, fish or PowerShell\n"
    "  --term NAME      TERM for the program (default xterm-256color)\n"
    "  --shell-id ID    The shell's ID from the list of shells (D49), told to clients\n"
    "  --env NAME=VALUE A variable for the program; repeat for several\n"
    "  --init COMMAND   What the shell runs before its first prompt (cmd, PowerShell)\n"
    "  --cmd-clink MODE Clink for cmd: auto, inject or off (default auto)\n"
    "  --from NAME      The computer the session was started from, when it's another (D138),\n"
    "                   told to clients\n"
    "\n"
    "dump: starts a shell, types each --input followed by Enter, and prints the screen once\n"
    "output has been idle for a moment.\n"
    "  --rows N         Screen rows (default 24)\n"
    "  --cols N         Screen columns (default 80)\n"
    "  --shell PATH     Program to run (default: your login shell)\n"
    "  --input TEXT     A line to type; repeat for several\n"
    "  --idle-ms N      How long output must be quiet before moving on (default 300)\n"
    "  --timeout-ms N   Longest wait for each step (default 5000)\n"
    "  --marks          Also print shell-integration marks\n"
    "  --shell-integration\n"
    "                   Load the shell integration (with --shell-id and --cmd-clink as for "
    "serve)\n"
    "\n"
    "demo: prints a sample screen showing what the renderer can draw, then waits until it is\n"
    "ended. Run it inside a terminal.\n";

std::string_view describe(NumberError error) {
  switch (error) {
    case NumberError::Empty:
      return "cannot parse integer from empty string";
    case NumberError::InvalidDigit:
      return "invalid digit found in string";
    case NumberError::TooLarge:
      return "number too large to fit in target type";
  }
  return "bad number";
}

std::string_view describe(CommandLineError error) {
  switch (error) {
    case CommandLineError::ZeroSize:
      return "--rows and --cols must be at least 1";
    case CommandLineError::MissingId:
      return "serve needs --id";
    case CommandLineError::BadId:
      return "--id takes 16 hex digits";
    case CommandLineError::BadCell:
      return "--cell";
    case CommandLineError::CellNeedsX:
      return "--cell takes WxH";
    case CommandLineError::NoProgram:
      return "-- needs a program";
  }
  return "bad command line";
}

namespace {

std::optional<unsigned> digit_value(char c, unsigned base) {
  unsigned value = 0;
  if (c >= '0' && c <= '9')
    value = static_cast<unsigned>(c - '0');
  else if (c >= 'a' && c <= 'f')
    value = static_cast<unsigned>(c - 'a' + 10);
  else if (c >= 'A' && c <= 'F')
    value = static_cast<unsigned>(c - 'A' + 10);
  else
    return std::nullopt;
  if (value >= base) return std::nullopt;
  return value;
}

// Every digit is checked before overflow is reported, so "99999x" is an
// invalid digit, not a number too large.
std::expected<uint64_t, NumberError> parse_unsigned(std::string_view text, unsigned base,
                                                    uint64_t max) {
  if (text.empty()) return std::unexpected(NumberError::Empty);
  if (text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::unexpected(NumberError::InvalidDigit);
  uint64_t value = 0;
  bool too_large = false;
  for (char c : text) {
    auto digit = digit_value(c, base);
    if (!digit) return std::unexpected(NumberError::InvalidDigit);
    if (too_large) continue;
    if (value > (max - *digit) / base)
      too_large = true;
    else
      value = value * base + *digit;
  }
  if (too_large) return std::unexpected(NumberError::TooLarge);
  return value;
}

base::Error number_error(std::string_view option, NumberError error) {
  return base::Error(std::string(option)).because(base::Error(error));
}

base::Error unknown_option(std::string_view arg) {
  return base::Error(fmt::format("unknown option {}\n\n{}", arg, kUsageText));
}

base::Result<uint16_t> option_u16(std::string_view option, std::string_view value) {
  auto parsed = parse_u16(value);
  if (!parsed) return std::unexpected(number_error(option, parsed.error()));
  return *parsed;
}

base::Result<uint64_t> option_u64(std::string_view option, std::string_view value) {
  auto parsed = parse_u64(value);
  if (!parsed) return std::unexpected(number_error(option, parsed.error()));
  return *parsed;
}

base::Result<shells::CmdClink> option_cmd_clink(std::string_view value) {
  auto parsed = shells::parse_cmd_clink(value);
  if (!parsed)
    return std::unexpected(
        base::Error(fmt::format("--cmd-clink takes auto, inject or off, not {}", value)));
  return *parsed;
}

// One row per option. A handler gets the value (empty for a flag) and
// stores it in the record.
template <typename Args>
struct OptionRow {
  std::string_view name;
  bool takes_value;
  std::function<base::Status(Args&, std::string_view)> store;
};

template <typename Args>
using StopAt = std::function<base::Status(Args&, std::span<const std::string_view>)>;

// Walks the arguments left to right; `rest` (when given) takes everything
// after "--".
template <typename Args>
base::Result<Args> parse_with(std::span<const OptionRow<Args>> rows,
                              std::span<const std::string_view> args, const StopAt<Args>& rest) {
  Args parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (rest && arg == "--") {
      auto status = rest(parsed, args.subspan(i + 1));
      if (!status) return std::unexpected(status.error());
      break;
    }
    const OptionRow<Args>* row = nullptr;
    for (const auto& candidate : rows)
      if (candidate.name == arg) row = &candidate;
    if (!row) return std::unexpected(unknown_option(arg));
    std::string_view value;
    if (row->takes_value) {
      if (i + 1 >= args.size())
        return std::unexpected(base::Error(fmt::format("{} needs a value", arg)));
      value = args[++i];
    }
    auto status = row->store(parsed, value);
    if (!status) return std::unexpected(status.error());
  }
  return parsed;
}

template <typename Args>
base::Status store_size(uint16_t Args::*field, std::string_view option, Args& args,
                        std::string_view value) {
  auto number = option_u16(option, value);
  if (!number) return std::unexpected(number.error());
  args.*field = *number;
  return {};
}

base::Status store_cell(ServeArgs& args, std::string_view value) {
  auto x = value.find('x');
  if (x == std::string_view::npos)
    return std::unexpected(base::Error(CommandLineError::CellNeedsX));
  auto width = parse_u16(value.substr(0, x));
  auto height = parse_u16(value.substr(x + 1));
  for (const auto* part : {&width, &height})
    if (!*part)
      return std::unexpected(
          base::Error(CommandLineError::BadCell).because(base::Error(part->error())));
  args.cell_width = *width;
  args.cell_height = *height;
  return {};
}

base::Status store_env(ServeArgs& args, std::string_view value) {
  auto eq = value.find('=');
  if (eq == std::string_view::npos || eq == 0)
    return std::unexpected(base::Error(fmt::format("--env takes NAME=VALUE, not {}", value)));
  args.env.push_back({std::string(value.substr(0, eq)), std::string(value.substr(eq + 1))});
  return {};
}

base::Status store_id(ServeArgs& args, std::string_view value) {
  auto id = parse_hex_u64(value);
  if (!id)
    return std::unexpected(base::Error(CommandLineError::BadId).because(base::Error(id.error())));
  args.id = *id;
  return {};
}

template <typename Args>
OptionRow<Args> text_row(std::string_view name, std::optional<std::string> Args::*field) {
  return {name, true, [field](Args& args, std::string_view value) -> base::Status {
            args.*field = std::string(value);
            return {};
          }};
}

template <typename Args>
OptionRow<Args> flag_row(std::string_view name, bool Args::*field) {
  return {name, false, [field](Args& args, std::string_view) -> base::Status {
            args.*field = true;
            return {};
          }};
}

template <typename Args>
OptionRow<Args> size_row(std::string_view name, uint16_t Args::*field) {
  return {name, true, [name, field](Args& args, std::string_view value) {
            return store_size(field, name, args, value);
          }};
}

template <typename Args>
OptionRow<Args> clink_row() {
  return {"--cmd-clink", true, [](Args& args, std::string_view value) -> base::Status {
            auto mode = option_cmd_clink(value);
            if (!mode) return std::unexpected(mode.error());
            args.cmd_clink = *mode;
            return {};
          }};
}

template <typename Args>
base::Status check_size(const Args& args) {
  if (args.rows == 0 || args.cols == 0)
    return std::unexpected(base::Error(CommandLineError::ZeroSize));
  return {};
}

}  // namespace

std::expected<uint16_t, NumberError> parse_u16(std::string_view text) {
  auto value = parse_unsigned(text, 10, std::numeric_limits<uint16_t>::max());
  if (!value) return std::unexpected(value.error());
  return static_cast<uint16_t>(*value);
}

std::expected<uint64_t, NumberError> parse_u64(std::string_view text) {
  return parse_unsigned(text, 10, std::numeric_limits<uint64_t>::max());
}

std::expected<uint64_t, NumberError> parse_hex_u64(std::string_view text) {
  return parse_unsigned(text, 16, std::numeric_limits<uint64_t>::max());
}

std::string format_session_id(uint64_t id) {
  return fmt::format("{:016x}", id);
}

base::Result<ServeArgs> parse_serve_args(std::span<const std::string_view> args) {
  const OptionRow<ServeArgs> rows[] = {
      {"--id", true, store_id},
      size_row<ServeArgs>("--rows", &ServeArgs::rows),
      size_row<ServeArgs>("--cols", &ServeArgs::cols),
      {"--cell", true, store_cell},
      text_row<ServeArgs>("--cwd", &ServeArgs::cwd),
      {"--env", true, store_env},
      text_row<ServeArgs>("--term", &ServeArgs::term),
      {"--from", true,
       [](ServeArgs& parsed, std::string_view value) -> base::Status {
         // An empty name means the session was started here.
         parsed.from = value.empty() ? std::nullopt : std::optional<std::string>(value);
         return {};
       }},
      text_row<ServeArgs>("--init", &ServeArgs::init),
      text_row<ServeArgs>("--shell-id", &ServeArgs::shell_id),
      clink_row<ServeArgs>(),
      flag_row<ServeArgs>("--shell-integration", &ServeArgs::shell_integration),
  };
  StopAt<ServeArgs> rest = [](ServeArgs& parsed,
                              std::span<const std::string_view> after) -> base::Status {
    if (after.empty()) return std::unexpected(base::Error(CommandLineError::NoProgram));
    parsed.program = std::string(after.front());
    parsed.args.assign(after.begin() + 1, after.end());
    return {};
  };
  auto parsed = parse_with<ServeArgs>(rows, args, rest);
  if (!parsed) return parsed;
  if (auto status = check_size(*parsed); !status) return std::unexpected(status.error());
  return parsed;
}

base::Result<DumpArgs> parse_dump_args(std::span<const std::string_view> args) {
  const OptionRow<DumpArgs> rows[] = {
      size_row<DumpArgs>("--rows", &DumpArgs::rows),
      size_row<DumpArgs>("--cols", &DumpArgs::cols),
      text_row<DumpArgs>("--shell", &DumpArgs::shell),
      {"--input", true,
       [](DumpArgs& parsed, std::string_view value) -> base::Status {
         parsed.inputs.emplace_back(value);
         return {};
       }},
      flag_row<DumpArgs>("--marks", &DumpArgs::marks),
      {"--idle-ms", true,
       [](DumpArgs& parsed, std::string_view value) -> base::Status {
         auto number = option_u64("--idle-ms", value);
         if (!number) return std::unexpected(number.error());
         parsed.idle_ms = *number;
         return {};
       }},
      {"--timeout-ms", true,
       [](DumpArgs& parsed, std::string_view value) -> base::Status {
         auto number = option_u64("--timeout-ms", value);
         if (!number) return std::unexpected(number.error());
         parsed.timeout_ms = *number;
         return {};
       }},
      text_row<DumpArgs>("--shell-id", &DumpArgs::shell_id),
      clink_row<DumpArgs>(),
      flag_row<DumpArgs>("--shell-integration", &DumpArgs::shell_integration),
  };
  auto parsed = parse_with<DumpArgs>(rows, args, nullptr);
  if (!parsed) return parsed;
  if (auto status = check_size(*parsed); !status) return std::unexpected(status.error());
  return parsed;
}

std::optional<EnvPair> parse_env_line(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  EnvPair pair{std::string(line.substr(0, eq)), {}};
  std::string_view value = line.substr(eq + 1);
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      pair.value += value[i];
      continue;
    }
    char next = value[++i];
    pair.value += next == 'n' ? '\n' : next;
  }
  return pair;
}

std::vector<EnvPair> parse_shell_env(std::string_view text) {
  std::vector<EnvPair> pairs;
  while (true) {
    auto end = text.find('\n');
    if (auto pair = parse_env_line(text.substr(0, end))) pairs.push_back(std::move(*pair));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pairs;
}

}  // namespace marlinth::session
