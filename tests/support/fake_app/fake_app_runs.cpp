// The scripted half of the test application: a pane's commands and their
// output, and the user's answer to a proposed command (app_script.hpp).

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "fake_app.hpp"
#include "ipc/client.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "ipc/session/requests.hpp"

namespace marlinth::testing {
namespace {

namespace cmd = ipc::app_command;
namespace status = ipc::run_status;

// Types the line and Enter into the pane's session, as the application does
// when its user presses Run; gives the failure's text.
std::optional<std::string> type_line(ipc::SessionId pane, const std::string& line) {
  // The instance leads to the session's endpoint, and that to a connection used for this one line.
  // The first step that fails gives the text.
  auto instance = ipc::read_instance();
  if (!instance) return instance.error().text();
  auto endpoint = ipc::session_endpoint(*instance, pane);
  if (!endpoint) return endpoint.error().text();
  auto session = ipc::Client::open(*endpoint, kAppName);
  if (!session) return session.error().text();
  // A carriage return is what a terminal sends for Enter. Success means the request was sent, not
  // that the shell has run the line.
  auto sent = ipc::session::send_session_request(session->connection().writer,
                                                 ipc::session::request::Text{line + "\r"});
  if (!sent) return sent.error().text();
  return std::nullopt;
}

}  // namespace

ipc::AppAnswer FakeApp::list_commands(const cmd::ListCommands& ask) const {
  if (find(ask.pane) == nullptr) return no_pane(ask.pane);
  const auto& all = script_.commands;
  // Capped so that the start below stays inside the vector: of 5 commands, last = 2 starts at
  // index 3 and last = 9 gives all five.
  const size_t count = std::min<size_t>(ask.last, all.size());
  return ipc::app_answer::Commands{{all.end() - static_cast<std::ptrdiff_t>(count), all.end()}};
}

ipc::AppAnswer FakeApp::read_output(const cmd::ReadOutput& ask) const {
  if (find(ask.pane) == nullptr) return no_pane(ask.pane);
  const auto& outputs = script_.outputs;
  // Looks in the outputs alone, so a command that is listed without an output fails here too. Of
  // two entries with one id the first wins.
  const auto found = std::ranges::find(outputs, ask.command, &CommandOutput::command);
  if (found == outputs.end()) return failed(fmt::format("no command {} in this pane", ask.command));
  return ipc::app_answer::Output{found->text};
}

ipc::AppAnswer FakeApp::run_command(const cmd::RunCommand& ask) {
  if (find(ask.pane) == nullptr) return no_pane(ask.pane);
  const auto& runs = script_.runs;
  // The text must match exactly, and the first match decides.
  const auto found = std::ranges::find(runs, ask.command, &ScriptedRun::command);
  if (found == runs.end())
    return failed(fmt::format("the test app can't ask about {}", ask.command));
  // Typed before a ticket is made, so a failure leaves no pending run. The other decisions get a
  // ticket with nothing typed, and their outcome shows in run_state.
  if (found->decision == RunDecision::Run) {
    if (auto error = type_line(ask.pane, ask.command)) return failed(std::move(*error));
  }
  // The pointer into script_.runs stays good because script_ isn't changed after construction.
  runs_.push_back(PendingRun{next_ticket_, &*found, false});
  return ipc::app_answer::Ticket{next_ticket_++};
}

ipc::AppAnswer FakeApp::run_state(const cmd::RunState& ask) {
  const auto found = std::ranges::find(runs_, ask.ticket, &PendingRun::ticket);
  if (found == runs_.end()) return failed(fmt::format("no ticket {}", ask.ticket));
  const ScriptedRun& run = *found->script;
  switch (run.decision) {
    case RunDecision::Decline:
      return ipc::app_answer::Run{status::Declined{}};
    case RunDecision::Wait:
      return ipc::app_answer::Run{status::Waiting{}};
    case RunDecision::Fail:
      return ipc::app_answer::Run{status::RunFailed{run.reason}};
    case RunDecision::Run:
      break;
  }
  // Running once, so a caller sees the state between allowed and finished.
  if (!found->reported_running) {
    found->reported_running = true;
    return ipc::app_answer::Run{status::Running{}};
  }
  // The exit code and output are the script's, not the real session's. A run of "echo hi" scripted
  // with 0 and "hi" answers Running to the first question and Finished with those values to each
  // later one.
  return ipc::app_answer::Run{status::Finished{run.exit_code, run.output}};
}

}  // namespace marlinth::testing
