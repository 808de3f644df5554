/*
 * Defines plain value records and groups them into three variants, one for commands, one for
 * answers and one for messages to the application. A command travels inside app_message::Ask, and
 * its result comes back as an AppAnswer whose alternatives hold lists, text or a nested RunStatus.
 * Each record with members lists them in a static tuple and compares by value. The order of
 * alternatives, tuple entries and enum values is part of the protocol, so a change in the middle
 * alters what the other side reads. The numeric version limits tell which peers may be sent which
 * form.
 */
#pragma once
// What the coordinator and the graphical application say to each other:
// AppCommand (a client's command, passed on), AppMessage (coordinator to the
// linked application, one per frame) and AppAnswer (the application's answer,
// returned to the waiting client). Alternative order is the wire index; field
// order is wire order. Pane IDs here are session IDs as u64 varints.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "ipc/codec/codec.hpp"
#include "ipc/frame.hpp"
#include "ipc/protocol/records.hpp"
#include "ipc/session_id.hpp"
#include "ipc/variant_class.hpp"

namespace marlinth::ipc {

namespace app_command {
MARLINTH_IPC_EMPTY_RECORD(ListPanes);
// Here the neighbouring pane is optional, whereas SplitPane always names one.
struct NewTab {
  LaunchSpec launch;
  std::optional<SessionId> beside;
  // The tuple sets the wire order, while the defaulted comparison goes by the members themselves.
  // A new member therefore has to be added to the tuple too, or it would count in comparisons
  // without being listed for the wire.
  static constexpr auto fields = std::tuple{&NewTab::launch, &NewTab::beside};
  friend bool operator==(const NewTab&, const NewTab&) = default;
};
struct SplitPane {
  LaunchSpec launch;
  SessionId pane;
  bool down = false;
  static constexpr auto fields = std::tuple{&SplitPane::launch, &SplitPane::pane, &SplitPane::down};
  friend bool operator==(const SplitPane&, const SplitPane&) = default;
};
struct Focus {
  SessionId pane;
  static constexpr auto fields = std::tuple{&Focus::pane};
  friend bool operator==(const Focus&, const Focus&) = default;
};
// A separate alternative instead of an extra field in NewTab, so the layout of NewTab stays as
// version 8 peers know it. It carries a shell string and an optional folder in place of a
// LaunchSpec.
struct NewTabWithShell {
  std::string shell;
  std::optional<SessionId> beside;
  std::optional<std::string> cwd;
  static constexpr auto fields =
      std::tuple{&NewTabWithShell::shell, &NewTabWithShell::beside, &NewTabWithShell::cwd};
  friend bool operator==(const NewTabWithShell&, const NewTabWithShell&) = default;
};
// Like SplitPane, it needs a definite pane; only the folder may be absent.
struct SplitPaneWithShell {
  std::string shell;
  SessionId pane;
  bool down = false;
  std::optional<std::string> cwd;
  static constexpr auto fields = std::tuple{&SplitPaneWithShell::shell, &SplitPaneWithShell::pane,
                                            &SplitPaneWithShell::down, &SplitPaneWithShell::cwd};
  friend bool operator==(const SplitPaneWithShell&, const SplitPaneWithShell&) = default;
};
struct ListCommands {
  SessionId pane;
  uint32_t last = 0;
  static constexpr auto fields = std::tuple{&ListCommands::pane, &ListCommands::last};
  friend bool operator==(const ListCommands&, const ListCommands&) = default;
};
struct ReadOutput {
  SessionId pane;
  // A number of the same type as CommandInfo::id, whereas RunCommand::command is text.
  uint64_t command = 0;
  static constexpr auto fields = std::tuple{&ReadOutput::pane, &ReadOutput::command};
  friend bool operator==(const ReadOutput&, const ReadOutput&) = default;
};
struct RunCommand {
  SessionId pane;
  std::string command;
  std::string extra;
  static constexpr auto fields =
      std::tuple{&RunCommand::pane, &RunCommand::command, &RunCommand::extra};
  friend bool operator==(const RunCommand&, const RunCommand&) = default;
};
struct RunState {
  uint64_t ticket = 0;
  static constexpr auto fields = std::tuple{&RunState::ticket};
  friend bool operator==(const RunState&, const RunState&) = default;
};
MARLINTH_IPC_EMPTY_RECORD(ListAgentStates);
MARLINTH_IPC_EMPTY_RECORD(ListAgents);
}  // namespace app_command

// The positions run from 0 for ListPanes to 11 for ListAgents, and minimum_version switches on
// them. Append new alternatives at the end and give them a case there.
MARLINTH_IPC_VARIANT_CLASS(AppCommand, app_command::ListPanes, app_command::NewTab,
                           app_command::SplitPane, app_command::Focus, app_command::NewTabWithShell,
                           app_command::SplitPaneWithShell, app_command::ListCommands,
                           app_command::ReadOutput, app_command::RunCommand, app_command::RunState,
                           app_command::ListAgentStates, app_command::ListAgents);

// The lowest agreed version with which the command-line client sends this
// command to the coordinator.
uint16_t minimum_version(const AppCommand& command);

// The coordinator writes Ask only to an application linked with this version
// or later, and SessionFrom only from this one.
inline constexpr uint16_t kAskMinVersion = 8;
// An application linked at version 20, for example, can be sent Ask but not SessionFrom.
inline constexpr uint16_t kSessionFromMinVersion = 32;

// A pane without a session ID is still listed, so code that wants to address a pane has to check
// the ID first.
struct PaneInfo {
  std::optional<SessionId> pane;  // absent while the pane's session is starting
  uint32_t window = 0;
  uint32_t tab = 0;
  std::string title;
  std::optional<std::string> folder;
  bool focused = false;
  bool visible = false;
  uint32_t unread = 0;
  static constexpr auto fields =
      std::tuple{&PaneInfo::pane,   &PaneInfo::window,  &PaneInfo::tab,     &PaneInfo::title,
                 &PaneInfo::folder, &PaneInfo::focused, &PaneInfo::visible, &PaneInfo::unread};
  friend bool operator==(const PaneInfo&, const PaneInfo&) = default;
};

struct CommandInfo {
  uint64_t id = 0;
  std::string command;
  // An absent code differs from 0, so a reader must not take a missing value for success. The type
  // is signed, so negative codes fit.
  std::optional<int32_t> exit_code;
  bool running = false;
  // Both times are optional and independent of the running flag; nothing in the record enforces
  // that they agree.
  std::optional<uint64_t> started;
  std::optional<uint64_t> finished;
  std::optional<std::string> detail;
  static constexpr auto fields = std::tuple{
      &CommandInfo::id,      &CommandInfo::command,  &CommandInfo::exit_code, &CommandInfo::running,
      &CommandInfo::started, &CommandInfo::finished, &CommandInfo::detail};
  friend bool operator==(const CommandInfo&, const CommandInfo&) = default;
};

// The numeric values are used by agent_info_from_legacy, which relies on Working, Blocked and Done
// following Idle in this order.
enum class AgentState { Idle, Working, Blocked, Done, Error };
// Must grow with the enum: the values 0 to 4 make 5. The argument only selects the overload by its
// type, and its value is not looked at.
constexpr uint32_t wire_variant_count(AgentState) {
  return 5;
}
// Optional in AgentInfo, because Approval is the zero value and could not also stand for no need
// at all.
enum class AgentNeed { Approval, Answer, SignIn };
constexpr uint32_t wire_variant_count(AgentNeed) {
  return 3;
}
// Has neither Idle nor Error, so an AgentStates answer cannot express them; the full AgentInfo
// can.
enum class LegacyAgentState { Working, Blocked, Done };
constexpr uint32_t wire_variant_count(LegacyAgentState) {
  return 3;
}

// Only the pane and the state have a value in every record. After agent_info_from_legacy the other
// five are absent, so readers must cope with that.
struct AgentInfo {
  SessionId pane;
  AgentState state = AgentState::Idle;
  std::optional<AgentNeed> need;
  // Absent is distinct from 0. The type admits 0 to 255, and no narrower range is checked here.
  std::optional<uint8_t> progress;
  std::optional<std::string> app;
  std::optional<std::string> title;
  std::optional<std::string> message;
  static constexpr auto fields =
      std::tuple{&AgentInfo::pane, &AgentInfo::state, &AgentInfo::need,   &AgentInfo::progress,
                 &AgentInfo::app,  &AgentInfo::title, &AgentInfo::message};
  friend bool operator==(const AgentInfo&, const AgentInfo&) = default;
};

// An AgentStates pair as the full record: the state one higher, nothing else.
AgentInfo agent_info_from_legacy(SessionId pane, LegacyAgentState state);

namespace run_status {
MARLINTH_IPC_EMPTY_RECORD(Waiting);
MARLINTH_IPC_EMPTY_RECORD(Declined);
MARLINTH_IPC_EMPTY_RECORD(Running);
// The output is always present and may be empty, while the exit code can be missing even for a
// finished run.
struct Finished {
  std::optional<int32_t> exit_code;
  std::string output;
  static constexpr auto fields = std::tuple{&Finished::exit_code, &Finished::output};
  friend bool operator==(const Finished&, const Finished&) = default;
};
// A run that went wrong, reported inside a Run answer. It is a different type from
// app_answer::Failed, which takes the place of the whole answer.
struct RunFailed {
  std::string reason;
  static constexpr auto fields = std::tuple{&RunFailed::reason};
  friend bool operator==(const RunFailed&, const RunFailed&) = default;
};
}  // namespace run_status

using RunStatus = std::variant<run_status::Waiting, run_status::Declined, run_status::Running,
                               run_status::Finished, run_status::RunFailed>;

namespace app_answer {
// An empty list is still a Panes answer and differs from Failed.
struct Panes {
  std::vector<PaneInfo> panes;
  static constexpr auto fields = std::tuple{&Panes::panes};
  friend bool operator==(const Panes&, const Panes&) = default;
};
struct PaneOpened {
  SessionId pane;
  static constexpr auto fields = std::tuple{&PaneOpened::pane};
  friend bool operator==(const PaneOpened&, const PaneOpened&) = default;
};
// Carries no data. It is unrelated to AgentState::Done and to the coordinator's own reply::Done,
// although the names match.
MARLINTH_IPC_EMPTY_RECORD(Done);
struct Failed {
  std::string message;
  static constexpr auto fields = std::tuple{&Failed::message};
  friend bool operator==(const Failed&, const Failed&) = default;
};
struct Commands {
  std::vector<CommandInfo> commands;
  static constexpr auto fields = std::tuple{&Commands::commands};
  friend bool operator==(const Commands&, const Commands&) = default;
};
struct Output {
  std::string text;
  static constexpr auto fields = std::tuple{&Output::text};
  friend bool operator==(const Output&, const Output&) = default;
};
// The number has the same type as app_command::RunState::ticket, and 0 is merely the default, not
// marked as invalid.
struct Ticket {
  uint64_t ticket = 0;
  static constexpr auto fields = std::tuple{&Ticket::ticket};
  friend bool operator==(const Ticket&, const Ticket&) = default;
};
struct Run {
  RunStatus status;
  static constexpr auto fields = std::tuple{&Run::status};
  friend bool operator==(const Run&, const Run&) = default;
};
// The older form with pairs only. Each pair can be turned into an AgentInfo by
// agent_info_from_legacy, so later code can work with one record type. The vector itself does not
// prevent a pane from appearing twice.
struct AgentStates {
  std::vector<std::pair<SessionId, LegacyAgentState>> states;
  static constexpr auto fields = std::tuple{&AgentStates::states};
  friend bool operator==(const AgentStates&, const AgentStates&) = default;
};
struct Agents {
  std::vector<AgentInfo> agents;
  static constexpr auto fields = std::tuple{&Agents::agents};
  friend bool operator==(const Agents&, const Agents&) = default;
};
}  // namespace app_answer

// Positions run from 0 for Panes to 9 for Agents. AgentStates keeps its place at 8 beside the
// newer Agents, because removing it would shift the index after it.
MARLINTH_IPC_VARIANT_CLASS(AppAnswer, app_answer::Panes, app_answer::PaneOpened, app_answer::Done,
                           app_answer::Failed, app_answer::Commands, app_answer::Output,
                           app_answer::Ticket, app_answer::Run, app_answer::AgentStates,
                           app_answer::Agents);

namespace app_message {
struct OpenProgram {
  LaunchSpec launch;
  static constexpr auto fields = std::tuple{&OpenProgram::launch};
  friend bool operator==(const OpenProgram&, const OpenProgram&) = default;
};
// Holds an AppCommand by value, so that variant has to be complete before this point. The answer
// returns in request::AppAnswered, which carries an ask_id beside the AppAnswer to tell which
// question it belongs to.
struct Ask {
  uint64_t ask_id = 0;
  AppCommand command;
  static constexpr auto fields = std::tuple{&Ask::ask_id, &Ask::command};
  friend bool operator==(const Ask&, const Ask&) = default;
};
// Adds the origin text to a SessionInfo. Applications below kSessionFromMinVersion must not be
// sent it.
struct SessionFrom {
  SessionInfo session;
  std::string from;
  static constexpr auto fields = std::tuple{&SessionFrom::session, &SessionFrom::from};
  friend bool operator==(const SessionFrom&, const SessionFrom&) = default;
};
}  // namespace app_message

// OpenProgram is 0, Ask is 1 and SessionFrom is 2.
MARLINTH_IPC_VARIANT_CLASS(AppMessage, app_message::OpenProgram, app_message::Ask,
                           app_message::SessionFrom);

}  // namespace marlinth::ipc

// Compiled once, in app_messages.cpp.
namespace marlinth::ipc::codec {
MARLINTH_IPC_DECLARE_WIRE(AppCommand);
MARLINTH_IPC_DECLARE_WIRE(AppAnswer);
MARLINTH_IPC_DECLARE_WIRE(AppMessage);
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc {

// Encoding returns nothing, while decoding can fail on malformed input and its result has to be
// checked before use.
void encode_app_message(codec::BodyEncoder& out, const AppMessage& message);
[[nodiscard]] codec::Decoded<AppMessage> decode_app_message(codec::BodyDecoder& in);
void encode_app_command(codec::BodyEncoder& out, const AppCommand& command);
[[nodiscard]] codec::Decoded<AppCommand> decode_app_command(codec::BodyDecoder& in);
void encode_app_answer(codec::BodyEncoder& out, const AppAnswer& answer);
[[nodiscard]] codec::Decoded<AppAnswer> decode_app_answer(codec::BodyDecoder& in);

// Works on a whole frame, so it is not to be mixed with encode_app_message for the same message.
[[nodiscard]] std::expected<void, FrameError> send_app_message(ByteWriter& writer,
                                                               const AppMessage& message);
[[nodiscard]] std::expected<AppMessage, FrameError> read_app_message(ByteReader& reader);

}  // namespace marlinth::ipc
