#include "cli/client_main.hpp"

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "cli/help_text.hpp"
#include "cli/output.hpp"
#include "logging/build_info.hpp"

namespace marlinth::cli {
namespace {

int finish(const CommandResult& result) {
  if (result) return *result;
  write_err("marlinth: " + result.error().chain() + "\n");
  return 2;
}

}  // namespace

Command version_command() {
  return Command{{"version"}, [](Args) { return print_text(version_block()); }};
}

Command version_line_command() {
  return Command{{"-V", "--version"},
                 [](Args) { return print_text("marlinth " + logging::build_info_line() + "\n"); }};
}

// The help text is put together only when it is asked for: the row is made
// on the way to every command listed after it.
Command help_command() {
  return Command{{"help", "-h", "--help"}, [](Args) { return print_text(help_text()); }};
}

namespace {

using MakeCommand = Command (*)();

// The commands this client runs; any other word fails as an unknown command.
// No two rows share a word, so the order only says how soon a row is found:
// a command line makes the rows up to the one it names, as making every
// row's options and handlers at each start cost more than a short command's
// own work.
constexpr std::array<MakeCommand, 20> kClientRows{
    version_line_command, version_command,   help_command,     list_command,
    focus_command,        split_command,     new_tab_command,  notify_command,
    status_command,       send_text_command, stop_command,     config_command,
    theme_command,        ai_command,        shells_command,   shell_integration_command,
    mcp_command,          imgcat_command,    terminfo_command, ssh_term_command,
};

}  // namespace

const CommandTable& client_commands() {
  static const std::vector<Command> kCommands = [] {
    std::vector<Command> rows;
    for (const MakeCommand make : kClientRows) rows.push_back(make());
    return rows;
  }();
  static const CommandTable kTable{
      .commands = kCommands,
      .usage = help_text(),
      .shown = UnknownWord::AsTyped,
      .no_word = open_here,
  };
  return kTable;
}

int dispatch(Args args) {
  if (!args.empty()) {
    for (const MakeCommand make : kClientRows) {
      const Command row = make();
      if (find_command(std::span(&row, 1), args.front()) != nullptr)
        return finish(row.run(args.subspan(1)));
    }
  }
  // No word, or one no row takes: the whole table says what happens.
  return finish(run_table(client_commands(), args));
}

int client_main(int argc, char** argv) {
  install_broken_pipe_rule();
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  return dispatch(args);
}

}  // namespace marlinth::cli
