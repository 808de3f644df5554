/*
 * Looks a tool up by name, checks its JSON arguments, asks the application through the coordinator
 * and turns the typed answer into text for the agent. Three tools end with their first answer. The
 * fourth gets a ticket and then polls it: each poll either ends the call or returns a step that
 * asks again later, so the state of the wait lives only in the ticket and start time carried from
 * step to step. Failures travel as errors up to `result_of`, which makes them tool results too.
 */
#include "ai/pane_tools.hpp"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "ai/pane_rows.hpp"
#include "base/trim.hpp"
#include "base/utf8.hpp"
#include "core/redact.hpp"
#include "ipc/coordinator_request.hpp"

namespace marlinth::ai {
namespace {

namespace cmd = ipc::app_command;
namespace answer = ipc::app_answer;

using ToolText = base::Result<std::string>;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kDefaultLast = 10;
constexpr uint32_t kMaxLast = 100;

// The refusal of `kind`, its "{}" filled with what the agent gave.
base::Error tool_error(PaneToolError kind, std::string_view given) {
  // The pattern is picked at run time, hence `fmt::runtime`. `NotAPaneId` with `x1` gives `x1
  // isn't a pane ID; list_panes shows them`.
  return base::Error(fmt::format(fmt::runtime(describe(kind)), given));
}

// A text argument, when it is a JSON string that is not blank: its trimmed text.
std::optional<std::string> text_argument(const mcp::Json& arguments, std::string_view key) {
  const auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_string()) return std::nullopt;
  // The trimmed view points into the JSON string, so the function returns a copy that doesn't
  // depend on `arguments`.
  const std::string_view trimmed = base::trim_white_space(found->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// A whole number written without fraction, exponent or sign.
std::optional<uint64_t> count_argument(const mcp::Json& arguments, std::string_view key) {
  const auto found = arguments.find(key);
  if (found == arguments.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<uint64_t>();
}

// Characters that could make the line the user approves differ from what
// runs, or hide part of it: controls (C0, DEL, C1), line separators and the
// bidirectional formatting characters.
bool hides_something(std::string_view line) {
  size_t pos = 0;
  while (pos < line.size()) {
    const char32_t cp = base::next_char(line, pos);
    // A line feed is below 0x20, so a command of several lines is refused here. The caller has
    // already trimmed the ends: `ls` followed by a line feed arrives as `ls` and passes.
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == U'\u2028' || cp == U'\u2029' ||
        cp == U'\u061c' || cp == U'\u200e' || cp == U'\u200f' || (cp >= 0x202a && cp <= 0x202e) ||
        (cp >= 0x2066 && cp <= 0x2069)) {
      return true;
    }
  }
  return false;
}

// Sends one command and narrows the reply to the kind of answer the caller names. A failed
// request, a `Failed` answer and an answer of another kind all come back as errors, so callers
// handle only `Expected` and one error path.
template <typename Expected>
[[nodiscard]] base::Result<Expected> ask(const ipc::AppCommand& command) {
  auto reply = coordinator_app_request(command);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (auto* expected = std::get_if<Expected>(&*reply)) return std::move(*expected);
  if (const auto* failed = std::get_if<answer::Failed>(&*reply)) {
    return std::unexpected(base::Error(core::redact(failed->message)));
  }
  return std::unexpected(PaneToolError::OtherAnswer);
}

template <typename Row, typename Format>
std::string rows(const std::vector<Row>& items, Format format) {
  // Line feeds go between rows, with none at the end. The test on `out` works because both
  // formatters give text that is never empty; no items give an empty string.
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += '\n';
    out += format(item);
  }
  return out;
}

// The unnamed parameters keep the signature that `answered_at_once` takes.
[[nodiscard]] ToolText list_panes(const mcp::Json&, std::string_view) {
  auto panes = ask<answer::Panes>(cmd::ListPanes{});
  if (!panes) return std::unexpected(std::move(panes.error()));
  return rows(panes->panes, pane_rows_text);
}

[[nodiscard]] ToolText list_commands(const mcp::Json& arguments, std::string_view) {
  auto pane = tool_pane(arguments);
  if (!pane) return std::unexpected(std::move(pane.error()));
  const auto asked = count_argument(arguments, "last");
  // Clamped in 64 bits before the cast: 0 becomes 1 and 5000 becomes 100, while casting first
  // would turn 4294967297 into 1. A `last` that is missing or isn't a whole number gives the
  // default of 10.
  const auto last =
      asked ? static_cast<uint32_t>(std::clamp<uint64_t>(*asked, 1, kMaxLast)) : kDefaultLast;
  auto commands = ask<answer::Commands>(cmd::ListCommands{*pane, last});
  if (!commands) return std::unexpected(std::move(commands.error()));
  // An empty list would join to an empty text, so the agent gets a sentence with the likely reason
  // instead.
  if (commands->commands.empty()) {
    return "No commands known in this pane (Marlinth knows them through the shell integration).";
  }
  return rows(commands->commands, command_rows_text);
}

[[nodiscard]] ToolText read_output(const mcp::Json& arguments, std::string_view) {
  auto pane = tool_pane(arguments);
  if (!pane) return std::unexpected(std::move(pane.error()));
  const auto command = count_argument(arguments, "command");
  // Only a missing or malformed number is refused here; 0 is passed on, and the application
  // decides whether such a command exists.
  if (!command) return std::unexpected(PaneToolError::NoCommandId);
  auto output = ask<answer::Output>(cmd::ReadOutput{*pane, *command});
  if (!output) return std::unexpected(std::move(output.error()));
  return core::command_output_text(output->text);
}

// A failure is an ordinary finished result with its flag set to true and the whole chain of causes
// as its text, so the agent can read why the tool failed.
mcp::ToolStep result_of(ToolText text) {
  if (text) return mcp::ToolStep::done(mcp::ToolResult{std::move(*text), false});
  return mcp::ToolStep::done(mcp::ToolResult{text.error().chain(), true});
}

// A tool whose call ends with its first answer.
template <ToolText (*tool)(const mcp::Json&, std::string_view)>
mcp::ToolStep answered_at_once(const mcp::Json& arguments, std::string_view agent) {
  return result_of(tool(arguments, agent));
}

// Declared ahead because the two functions refer to each other: a poll schedules a pause, and the
// pause runs the next poll.
mcp::ToolStep ask_run_state(uint64_t ticket, Clock::time_point started);

// The first poll comes through here too, so it happens one interval after the ticket. The lambda
// captures by value because it runs after this call has returned.
mcp::ToolStep ask_run_state_later(uint64_t ticket, Clock::time_point started) {
  return mcp::ToolStep::after(kRunPollInterval,
                              [ticket, started] { return ask_run_state(ticket, started); });
}

// The ticket's status: the call's answer once the user decided and the run
// ended, else the next question after a pause.
mcp::ToolStep ask_run_state(uint64_t ticket, Clock::time_point started) {
  auto run = ask<answer::Run>(cmd::RunState{ticket});
  // A single failed request ends the wait; polling isn't resumed after it.
  if (!run) return result_of(std::unexpected(std::move(run.error())));
  if (std::holds_alternative<ipc::run_status::Declined>(run->status)) {
    return result_of("The user chose not to run it.");
  }
  if (const auto* finished = std::get_if<ipc::run_status::Finished>(&run->status)) {
    return result_of(core::command_result_text(finished->exit_code, finished->output));
  }
  if (const auto* failed = std::get_if<ipc::run_status::RunFailed>(&run->status)) {
    return result_of(std::unexpected(base::Error(core::redact(failed->reason))));
  }
  // Checked after the status, so an outcome found by the last poll is still delivered. A poll at
  // 899.8 s schedules another, and that one, at about 900.3 s, gives up if the run is still open.
  if (Clock::now() - started > kRunPatience) {
    return result_of(std::unexpected(PaneToolError::NoUserAnswer));
  }
  return ask_run_state_later(ticket, started);
}

[[nodiscard]] mcp::ToolStep run_command(const mcp::Json& arguments, std::string_view agent) {
  // Tested before `tool_pane`, which would otherwise fall back to the pane this server runs in; a
  // command runs only in a pane the agent named.
  if (!text_argument(arguments, "pane"))
    return result_of(std::unexpected(PaneToolError::NoPromptPane));
  auto pane = tool_pane(arguments);
  if (!pane) return result_of(std::unexpected(std::move(pane.error())));
  const auto line = text_argument(arguments, "command");
  if (!line) return result_of(std::unexpected(PaneToolError::NoCommandLine));
  // What the user approves must be what runs: nothing hidden, one line.
  if (hides_something(*line)) return result_of(std::unexpected(PaneToolError::HidingCommand));
  auto ticket = ask<answer::Ticket>(cmd::RunCommand{*pane, *line, std::string(agent)});
  if (!ticket) return result_of(std::unexpected(std::move(ticket.error())));
  // The patience counts from here, on a steady clock that changes to the system time don't move.
  return ask_run_state_later(ticket->ticket, Clock::now());
}

struct Tool {
  std::string_view name;
  mcp::ToolStep (*run)(const mcp::Json& arguments, std::string_view agent);
};
// `run_command` stands here without the wrapper because it builds its own steps; the others return
// text. The names are matched exactly, letter case included.
constexpr Tool kTools[] = {
    {"list_panes", answered_at_once<list_panes>},
    {"list_commands", answered_at_once<list_commands>},
    {"read_output", answered_at_once<read_output>},
    {"run_command", run_command},
};

}  // namespace

// Texts with `{}` are patterns and have to go through `tool_error`; used directly as an error they
// would show the braces.
std::string_view describe(PaneToolError error) {
  switch (error) {
    case PaneToolError::NotAPaneId:
      return "{} isn't a pane ID; list_panes shows them";
    case PaneToolError::NoPaneHere:
      return "name a pane: this server doesn't run in one";
    case PaneToolError::NoPromptPane:
      return "name a pane at a shell prompt; list_panes shows them";
    case PaneToolError::NoCommandId:
      return "give the command's ID from list_commands";
    case PaneToolError::NoCommandLine:
      return "give the command to run";
    case PaneToolError::HidingCommand:
      return "give the command on one line, without control characters";
    case PaneToolError::NoUserAnswer:
      // The minutes are written out, so this text has to change together with `kRunPatience` (900
      // s).
      return "no answer from the user in 15 minutes";
    case PaneToolError::OtherAnswer:
      return "Marlinth answered something else";
    case PaneToolError::UnknownTool:
      return "there's no tool called {}";
  }
  return "";
}

base::Result<ipc::SessionId> tool_pane(const mcp::Json& arguments) {
  // A named pane that doesn't parse is an error and doesn't fall back, so a mistyped ID can't lead
  // to the server's own pane.
  if (const auto named = text_argument(arguments, "pane")) {
    if (auto id = ipc::parse_session_id(*named)) return *id;
    return std::unexpected(tool_error(PaneToolError::NotAPaneId, *named));
  }
  if (auto here = ipc::pane_from_env()) return *here;
  return std::unexpected(PaneToolError::NoPaneHere);
}

base::Result<ipc::AppAnswer> coordinator_app_request(const ipc::AppCommand& command) {
  auto reply = ipc::coordinator_request(command);
  if (reply) return std::move(*reply);
  const auto& error = reply.error();
  // Redacted whole: a secret may span the joins of a chain.
  if (error.kind == ipc::RequestErrorKind::Failed)
    return std::unexpected(base::Error(core::redact(error.peer_text)));
  return std::unexpected(base::Error(core::redact(error.to_error().chain())));
}

mcp::ToolStep call_pane_tool(std::string_view name, const mcp::Json& arguments,
                             std::string_view agent) {
  const auto* tool = std::ranges::find(kTools, name, &Tool::name);
  if (tool == std::end(kTools)) {
    return result_of(std::unexpected(tool_error(PaneToolError::UnknownTool, name)));
  }
  return tool->run(arguments, agent);
}

}  // namespace marlinth::ai
