// list, focus, split and new-tab: thin front ends that turn their options
// into application commands, send each with coordinator_request and print
// what comes back.

#include <algorithm>
#include <array>

#include "base/quote.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/new_pane_args.hpp"
#include "cli/output.hpp"
#include "cli/pane_list.hpp"
#include "cli/requests.hpp"

namespace marlinth::cli {
namespace {

namespace cmd = ipc::app_command;
namespace ans = ipc::app_answer;

// The agents of every pane. Older coordinators only know the short form, and
// a coordinator or application that knows neither leaves the list without
// agents: `list` never fails for them.
std::vector<ipc::AgentInfo> agents_or_none() {
  if (auto answer = coordinator_request(cmd::ListAgents{})) {
    if (auto* agents = std::get_if<ans::Agents>(&*answer)) return std::move(agents->agents);
  }
  std::vector<ipc::AgentInfo> agents;
  if (auto answer = coordinator_request(cmd::ListAgentStates{})) {
    if (const auto* states = std::get_if<ans::AgentStates>(&*answer)) {
      for (const auto& [pane, state] : states->states) {
        agents.push_back(ipc::agent_info_from_legacy(pane, state));
      }
    }
  }
  return agents;
}

CommandResult printed(base::Status written) {
  if (!written) return std::unexpected(std::move(written.error()));
  return 0;
}

}  // namespace

CommandResult run_list(Args args) {
  bool plain = false;
  for (const auto& arg : args) {
    if (arg != "--plain") {
      return std::unexpected(cli_error(CliError::UnknownListOption, base::quoted(arg)));
    }
    plain = true;
  }
  auto answer = coordinator_request(cmd::ListPanes{});
  if (!answer) return std::unexpected(std::move(answer.error()));
  const auto* panes = std::get_if<ans::Panes>(&*answer);
  if (panes == nullptr) return std::unexpected(unexpected_answer(*answer));
  const auto agents = agents_or_none();
  return printed(
      write_out(plain ? pane_lines_plain(panes->panes, agents) : pane_table(panes->panes, agents)));
}

CommandResult run_focus(Args args) {
  std::optional<std::string> pane_text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--pane") {
      return std::unexpected(cli_error(CliError::UnknownFocusOption, base::quoted(args[i])));
    }
    if (i + 1 >= args.size()) return std::unexpected(cli_error(CliError::NeedsValue, args[i]));
    pane_text = args[++i];
  }
  auto pane = resolve_pane(pane_text);
  if (!pane) return std::unexpected(std::move(pane.error()));
  auto answer = coordinator_request(cmd::Focus{*pane});
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!std::holds_alternative<ans::Done>(*answer))
    return std::unexpected(unexpected_answer(*answer));
  return 0;
}

CommandResult run_split(Args args) {
  static constexpr std::array<std::string_view, 2> kFlags{"--down", "--right"};
  auto parsed = parse_new_pane_args(args, kFlags);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // "--right" is the default side; with both, down wins.
  const bool down = std::ranges::find(parsed->flags, "--down") != parsed->flags.end();
  auto pane = resolve_pane(parsed->pane);
  if (!pane) return std::unexpected(std::move(pane.error()));
  ipc::AppCommand command =
      parsed->shell
          ? ipc::AppCommand(cmd::SplitPaneWithShell{*parsed->shell, *pane, down, parsed->cwd})
          : ipc::AppCommand(cmd::SplitPane{
                ipc::LaunchSpec{parsed->program, parsed->args, parsed->folder}, *pane, down});
  auto answer = coordinator_request(command);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return print_opened_pane(*answer);
}

CommandResult run_new_tab(Args args) {
  auto parsed = parse_new_pane_args(args, {});
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  std::optional<ipc::SessionId> beside;
  if (parsed->pane) {
    auto pane = parse_pane_option(*parsed->pane);
    if (!pane) return std::unexpected(std::move(pane.error()));
    beside = *pane;
  } else {
    beside = pane_from_env();
  }
  ipc::AppCommand command =
      parsed->shell ? ipc::AppCommand(cmd::NewTabWithShell{*parsed->shell, beside, parsed->folder})
                    : ipc::AppCommand(cmd::NewTab{
                          ipc::LaunchSpec{parsed->program, parsed->args, parsed->folder}, beside});
  auto answer = coordinator_request(command);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return print_opened_pane(*answer);
}

}  // namespace marlinth::cli
