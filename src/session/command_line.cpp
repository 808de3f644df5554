/*
 * Turns the arguments of serve or dump into a filled record or an error with a message. Each parse
 * function passes its option table to read_args, which starts from the record's default values,
 * has base's reader store the options through the rows, and checks the screen size last. The store
 * functions here validate a value before they write it, so a refused value changes nothing in the
 * record. The two environment-text parsers are separate from that path: they drop lines they can't
 * use instead of reporting them.
 */
#include "session/command_line.hpp"

#include <fmt/format.h>

#include "base/options.hpp"
#include "base/parse_number.hpp"

namespace marlinth::session {

// unknown_option appends this whole text to its message, so an edit here changes that error too.
// Adjacent literals are joined with nothing between them, so a line break exists only where a
// literal spells it out.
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

// A new enumerator needs its own case here; without one it gets the general text after the switch.
std::string_view describe(CommandLineError error) {
  switch (error) {
    case CommandLineError::ZeroSize:
      return "--rows and --cols must be at least 1";
    case CommandLineError::MissingId:
      return "serve needs --id";
    case CommandLineError::BadId:
      return "--id takes 16 hex digits";
    case CommandLineError::BadCell:
      // Just the option's name: store_cell attaches the number parser's error as the cause, and
      // that carries the detail.
      return "--cell";
    case CommandLineError::CellNeedsX:
      return "--cell takes WxH";
    case CommandLineError::NoProgram:
      return "-- needs a program";
  }
  return "bad command line";
}

namespace {

using base::OptionKind;
using base::OptionRow;

base::Error unknown_option(std::string_view arg) {
  return base::Error(fmt::format("unknown option {}\n\n{}", arg, kUsageText));
}

// Splits at the first "x", so "8x16" gives width 8 and height 16. Both halves must parse before
// either field is written, so a half-valid value never leaves a new width beside an old height.
[[nodiscard]] base::Status store_cell(ServeArgs& args, std::string_view value) {
  auto x = value.find('x');
  if (x == std::string_view::npos)
    return std::unexpected(base::Error(CommandLineError::CellNeedsX));
  auto width = base::parse_u16(value.substr(0, x));
  auto height = base::parse_u16(value.substr(x + 1));
  // Width is checked first, so when both halves are bad the error carries the width's cause.
  for (const auto* part : {&width, &height})
    if (!*part)
      return std::unexpected(
          base::Error(CommandLineError::BadCell).because(base::Error(part->error())));
  args.cell_width = *width;
  args.cell_height = *height;
  return {};
}

// Only the first "=" separates: "A=b=c" stores the name "A" with the value "b=c", and "A=" stores
// an empty value. "=b" is refused because its name is empty. Repeated names are all kept, in the
// order given.
[[nodiscard]] base::Status store_env(ServeArgs& args, std::string_view value) {
  auto eq = value.find('=');
  if (eq == std::string_view::npos || eq == 0)
    return std::unexpected(base::Error(fmt::format("--env takes NAME=VALUE, not {}", value)));
  args.env.push_back({std::string(value.substr(0, eq)), std::string(value.substr(eq + 1))});
  return {};
}

// The parser's own error is kept as the cause, so the message tells both what the option takes and
// why this value failed.
[[nodiscard]] base::Status store_id(ServeArgs& args, std::string_view value) {
  auto id = ipc::parse_session_id(value);
  if (!id)
    return std::unexpected(base::Error(CommandLineError::BadId).because(base::Error(id.error())));
  args.id = *id;
  return {};
}

// An empty name means the session was started here.
[[nodiscard]] base::Status store_from(ServeArgs& args, std::string_view value) {
  args.from = value.empty() ? std::nullopt : std::optional<std::string>(value);
  return {};
}

// Takes what follows "--": the first word is the program and the rest are its arguments, so "-- ls
// -l" gives "ls" and one argument. The words are copied into owned strings, so the record doesn't
// depend on the caller's argument storage.
[[nodiscard]] base::Status store_program(ServeArgs& args, base::Arguments after) {
  if (after.empty()) return std::unexpected(base::Error(CommandLineError::NoProgram));
  args.program = std::string(after.front());
  args.args.assign(after.begin() + 1, after.end());
  return {};
}

// A template because serve and dump keep the mode in different record types; a type used here
// needs a cmd_clink member.
template <typename Args>
OptionRow<Args> clink_row() {
  return {"--cmd-clink", OptionKind::Value, [](Args& args, std::string_view value) -> base::Status {
            auto mode = shells::parse_cmd_clink(value);
            if (!mode)
              return std::unexpected(
                  base::Error(fmt::format("--cmd-clink takes auto, inject or off, not {}", value)));
            args.cmd_clink = *mode;
            return {};
          }};
}

// Reads `args` with `table`, then checks the size.
template <typename Args>
[[nodiscard]] base::Result<Args> read_args(const base::OptionTable<Args>& table,
                                           std::span<const std::string_view> args) {
  // Starts with the defaults from the record's declaration, so an option that isn't given keeps
  // its default.
  Args parsed;
  if (auto read = base::read_options(table, args, parsed); !read)
    return std::unexpected(std::move(read.error()));
  // Checked after the whole list is read, so a bad option anywhere is reported before a zero size,
  // and with a repeated --rows only the final value counts.
  if (parsed.rows == 0 || parsed.cols == 0)
    return std::unexpected(base::Error(CommandLineError::ZeroSize));
  return parsed;
}

}  // namespace

// A missing --id is not an error here: the id stays empty and the caller has to test it before
// use.
base::Result<ServeArgs> parse_serve_args(std::span<const std::string_view> args) {
  static const OptionRow<ServeArgs> kRows[] = {
      {"--id", OptionKind::Value, store_id},
      base::number_option("--rows", &ServeArgs::rows),
      base::number_option("--cols", &ServeArgs::cols),
      {"--cell", OptionKind::Value, store_cell},
      base::text_option("--cwd", &ServeArgs::cwd),
      {"--env", OptionKind::Value, store_env},
      base::text_option("--term", &ServeArgs::term),
      {"--from", OptionKind::Value, store_from},
      base::text_option("--init", &ServeArgs::init),
      base::text_option("--shell-id", &ServeArgs::shell_id),
      clink_row<ServeArgs>(),
      base::flag_option("--shell-integration", &ServeArgs::shell_integration),
  };
  return read_args<ServeArgs>(
      {.rows = kRows, .unknown = unknown_option, .after_dashes = store_program}, args);
}

base::Result<DumpArgs> parse_dump_args(std::span<const std::string_view> args) {
  static const OptionRow<DumpArgs> kRows[] = {
      base::number_option("--rows", &DumpArgs::rows),
      base::number_option("--cols", &DumpArgs::cols),
      base::text_option("--shell", &DumpArgs::shell),
      base::texts_option("--input", &DumpArgs::inputs),
      base::flag_option("--marks", &DumpArgs::marks),
      base::number_option("--idle-ms", &DumpArgs::idle_ms),
      base::number_option("--timeout-ms", &DumpArgs::timeout_ms),
      base::text_option("--shell-id", &DumpArgs::shell_id),
      clink_row<DumpArgs>(),
      base::flag_option("--shell-integration", &DumpArgs::shell_integration),
  };
  // Unlike serve, no handler is set for words after "--"; dump's program comes from --shell.
  return read_args<DumpArgs>({.rows = kRows, .unknown = unknown_option}, args);
}

// Splits at the first "=" and undoes the escapes in the value only; the name is taken as it
// stands.
std::optional<EnvPair> parse_env_line(std::string_view line) {
  auto eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return std::nullopt;
  EnvPair pair{std::string(line.substr(0, eq)), {}};
  std::string_view value = line.substr(eq + 1);
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept as it is. The test also
    // keeps the read of the next character within bounds.
    if (value[i] != '\\' || i + 1 == value.size()) {
      pair.value += value[i];
      continue;
    }
    char next = value[++i];
    // Only "n" has a special meaning; any other escaped character stands for itself, so two
    // backslashes give one and a backslash before "t" gives a plain "t".
    pair.value += next == 'n' ? '\n' : next;
  }
  return pair;
}

std::vector<EnvPair> parse_shell_env(std::string_view text) {
  std::vector<EnvPair> pairs;
  while (true) {
    auto end = text.find('\n');
    // With no line feed left, end is npos and substr takes the rest, so a last line without a line
    // end is still read. Text that ends in a line feed leaves an empty last line, which
    // parse_env_line rejects.
    if (auto pair = parse_env_line(text.substr(0, end))) pairs.push_back(std::move(*pair));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return pairs;
}

}  // namespace marlinth::session
