#include "cli/client_main.hpp"

#include <array>
#include <vector>

#include "base/quote.hpp"
#include "cli/cli_error.hpp"
#include "cli/help_text.hpp"
#include "cli/output.hpp"
#include "logging/build_info.hpp"

namespace marlinth::cli {
namespace {

// The commands this client runs; any other word (shells, imgcat, terminfo,
// ssh-term, ai, mcp, shell-integration among them) fails as an unknown
// command.
constexpr std::array kCommands{
    CommandEntry{"list", run_list},           CommandEntry{"focus", run_focus},
    CommandEntry{"split", run_split},         CommandEntry{"new-tab", run_new_tab},
    CommandEntry{"notify", run_notify},       CommandEntry{"status", run_status},
    CommandEntry{"send-text", run_send_text}, CommandEntry{"stop", run_stop},
    CommandEntry{"config", run_config},       CommandEntry{"theme", run_theme},
    CommandEntry{"version", run_version},     CommandEntry{"help", print_help},
    CommandEntry{"-h", print_help},           CommandEntry{"--help", print_help},
    CommandEntry{"-V", print_version_line},   CommandEntry{"--version", print_version_line},
};

int finish(const CommandResult& result) {
  if (result) return *result;
  write_err("marlinth: " + result.error().chain() + "\n");
  return 2;
}

}  // namespace

std::optional<Handler> find_command(std::string_view word) {
  for (const auto& entry : kCommands) {
    if (entry.word == word) return entry.handler;
  }
  return std::nullopt;
}

int dispatch(std::span<const std::string> args) {
  if (args.empty()) return finish(open_here());
  const auto handler = find_command(args.front());
  if (!handler) {
    return finish(std::unexpected(
        cli_error(CliError::UnknownCommand, base::quoted(args.front()), help_text())));
  }
  return finish((*handler)(args.subspan(1)));
}

int client_main(int argc, char** argv) {
  install_broken_pipe_rule();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return dispatch(args);
}

CommandResult print_help(Args) {
  if (auto written = write_out(help_text()); !written) return std::unexpected(written.error());
  return 0;
}

CommandResult print_version_line(Args) {
  if (auto written = write_out("marlinth " + logging::build_info_line() + "\n"); !written) {
    return std::unexpected(written.error());
  }
  return 0;
}

CommandResult run_version(Args) {
  if (auto written = write_out(version_block()); !written) return std::unexpected(written.error());
  return 0;
}

}  // namespace marlinth::cli
