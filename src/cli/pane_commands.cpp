// list, focus, split and new-tab: thin front ends that turn their options
// into application commands, send each with coordinator_request and print
// what comes back.

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/new_pane_args.hpp"
#include "cli/pane_list.hpp"
#include "cli/requests.hpp"

namespace marlinth::cli {
namespace {

namespace cmd = ipc::app_command;
namespace ans = ipc::app_answer;

// The agents of every pane, from the answer to ListAgents, asked with the
// panes. Older coordinators only know the short form, asked next on the same
// connection, and a coordinator or application that knows neither leaves the
// list without agents: `list` never fails for them.
std::vector<ipc::AgentInfo> agents_or_none(ipc::CoordinatorExchanges& coordinator,
                                           base::Result<ipc::AppAnswer> answer) {
  if (answer) {
    // An error and an answer of another kind are treated alike: both fall through to the short
    // form below.
    if (auto* agents = std::get_if<ans::Agents>(&*answer)) return std::move(agents->agents);
  }
  std::vector<ipc::AgentInfo> agents;
  if (auto answer = coordinator_request(coordinator, cmd::ListAgentStates{})) {
    if (const auto* states = std::get_if<ans::AgentStates>(&*answer)) {
      for (const auto& [pane, state] : states->states) {
        agents.push_back(ipc::agent_info_from_legacy(pane, state));
      }
    }
  }
  return agents;
}

struct ListArgs {
  bool plain = false;
};

struct FocusArgs {
  std::optional<std::string> pane;
};

// Both questions go out over one connection, but they don't weigh the same: a failed pane list
// ends the command with an error, while a failed agent list only leaves the agents out.
[[nodiscard]] CommandResult run_list(ListArgs args) {
  auto coordinator = open_coordinator();
  if (!coordinator) return std::unexpected(std::move(coordinator.error()));
  const std::array<ipc::AppCommand, 2> asks{cmd::ListPanes{}, cmd::ListAgents{}};
  auto answers = coordinator_requests(*coordinator, asks);
  // Answers are matched to `asks` by position, so the order of the two arrays must stay in step.
  // `panes` points into this first answer, which is why only the second one is moved away below.
  auto& answer = answers[0];
  if (!answer) return std::unexpected(std::move(answer.error()));
  const auto* panes = std::get_if<ans::Panes>(&*answer);
  if (panes == nullptr) return std::unexpected(unexpected_answer(*answer));
  const auto agents = agents_or_none(*coordinator, std::move(answers[1]));
  return print_text(args.plain ? pane_lines_plain(panes->panes, agents)
                               : pane_table(panes->panes, agents));
}

// The pane is settled first, so a --pane that can't be resolved ends the command before the focus
// request is sent.
[[nodiscard]] CommandResult run_focus(FocusArgs args) {
  auto pane = resolve_pane(args.pane);
  if (!pane) return std::unexpected(std::move(pane.error()));
  auto answer = coordinator_request(cmd::Focus{*pane});
  if (!answer) return std::unexpected(std::move(answer.error()));
  if (!std::holds_alternative<ans::Done>(*answer))
    return std::unexpected(unexpected_answer(*answer));
  return 0;
}

[[nodiscard]] CommandResult run_split(NewPaneArgs args) {
  // "--right" is the default side; with both, down wins.
  const bool down = std::ranges::find(args.flags, "--down") != args.flags.end();
  // A split needs a pane to divide, so failing to resolve one is an error here, unlike in
  // run_new_tab. A worktree asked for with --worktree has already been made by this point.
  auto pane = resolve_pane(args.pane);
  if (!pane) return std::unexpected(std::move(pane.error()));
  // The two forms differ in the folder they carry. With a shell only `cwd` is sent, which is empty
  // unless --cwd or --worktree was given; otherwise `folder` is sent, which falls back to the
  // current folder. Run in /tmp, `split --shell zsh` names no folder, while `split -- vim` names
  // /tmp.
  ipc::AppCommand command =
      args.shell ? ipc::AppCommand(cmd::SplitPaneWithShell{*args.shell, *pane, down, args.cwd})
                 : ipc::AppCommand(cmd::SplitPane{
                       ipc::LaunchSpec{args.program, args.args, args.folder}, *pane, down});
  auto answer = cli::coordinator_request(command);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return print_opened_pane(*answer);
}

// The pane to open beside is optional: without --pane it comes from the environment, and outside a
// pane the request goes out with none.
[[nodiscard]] CommandResult run_new_tab(NewPaneArgs args) {
  std::optional<ipc::SessionId> beside;
  if (args.pane) {
    // A --pane that can't be parsed is an error; it doesn't fall back to the pane in the
    // environment.
    auto pane = parse_pane_option(*args.pane);
    if (!pane) return std::unexpected(std::move(pane.error()));
    beside = *pane;
  } else {
    beside = ipc::pane_from_env();
  }
  // Here both forms carry `folder`, so a tab with a named shell also gets the current folder when
  // no other was given.
  ipc::AppCommand command =
      args.shell ? ipc::AppCommand(cmd::NewTabWithShell{*args.shell, beside, args.folder})
                 : ipc::AppCommand(
                       cmd::NewTab{ipc::LaunchSpec{args.program, args.args, args.folder}, beside});
  auto answer = cli::coordinator_request(command);
  if (!answer) return std::unexpected(std::move(answer.error()));
  return print_opened_pane(*answer);
}

}  // namespace

Command list_command() {
  return command<ListArgs>({
      .words = {"list"},
      .options = {base::flag_option("--plain", &ListArgs::plain)},
      .refusal = CliError::UnknownOptionFor,
      .handler = run_list,
  });
}

Command focus_command() {
  return command<FocusArgs>({
      .words = {"focus"},
      .options = {base::text_option("--pane", &FocusArgs::pane)},
      .refusal = CliError::UnknownOptionFor,
      .handler = run_focus,
  });
}

Command split_command() {
  // Both flags are accepted, but run_split only looks for "--down"; a new flag listed here has no
  // effect until the handler searches for it.
  return new_pane_command("split", {"--down", "--right"}, run_split);
}

Command new_tab_command() {
  // With no flags of its own, new-tab refuses "--down" and "--right" as unknown options.
  return new_pane_command("new-tab", {}, run_new_tab);
}

}  // namespace marlinth::cli
