/*
 * Holds the single compiled copy of the wire code for the three application variants and gives it
 * plain functions to call. The encode and decode functions work on a message body, while
 * send_app_message and read_app_message move whole frames over a byte stream.
 */
#include "ipc/protocol/app_messages.hpp"

namespace marlinth::ipc::codec {
MARLINTH_IPC_DEFINE_DERIVED_WIRE(AppCommand)
MARLINTH_IPC_DEFINE_DERIVED_WIRE(AppAnswer)
MARLINTH_IPC_DEFINE_DERIVED_WIRE(AppMessage)
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc {

MARLINTH_IPC_DEFINE_VARIANT_CLASS(AppCommand)
MARLINTH_IPC_DEFINE_VARIANT_CLASS(AppAnswer)
MARLINTH_IPC_DEFINE_VARIANT_CLASS(AppMessage)

uint16_t minimum_version(const AppCommand& command) {
  // The cases are positions in the AppCommand alternative list, so they must change with it. A
  // newly appended alternative lands in the default and reports 26 until it gets its own case.
  switch (command.index()) {
    case 0:
    case 1:
    case 2:
    case 3:
      return 8;  // ListPanes, NewTab, SplitPane, Focus
    case 4:
    case 5:
      return 9;  // the shell forms of NewTab and SplitPane
    case 6:
    case 7:
    case 8:
    case 9:
      return 10;  // ListCommands, ReadOutput, RunCommand, RunState
    case 10:
      return 21;  // ListAgentStates
    default:
      return 26;  // ListAgents
  }
}

AgentInfo agent_info_from_legacy(SessionId pane, LegacyAgentState state) {
  AgentInfo info;
  info.pane = pane;
  // AgentState has Idle in front, which the legacy enum lacks: Working goes from 0 to 1, Blocked
  // from 1 to 2, Done from 2 to 3. Inserting or reordering values in either enum breaks this.
  info.state = static_cast<AgentState>(static_cast<int>(state) + 1);
  return info;
}

void encode_app_message(codec::BodyEncoder& out, const AppMessage& message) {
  codec::encode(out, message);
}
codec::Decoded<AppMessage> decode_app_message(codec::BodyDecoder& in) {
  return codec::decode<AppMessage>(in);
}
void encode_app_command(codec::BodyEncoder& out, const AppCommand& command) {
  codec::encode(out, command);
}
codec::Decoded<AppCommand> decode_app_command(codec::BodyDecoder& in) {
  return codec::decode<AppCommand>(in);
}
void encode_app_answer(codec::BodyEncoder& out, const AppAnswer& answer) {
  codec::encode(out, answer);
}
codec::Decoded<AppAnswer> decode_app_answer(codec::BodyDecoder& in) {
  return codec::decode<AppAnswer>(in);
}

std::expected<void, FrameError> send_app_message(ByteWriter& writer, const AppMessage& message) {
  return write_frame(writer, message);
}
std::expected<AppMessage, FrameError> read_app_message(ByteReader& reader) {
  return read_frame<AppMessage>(reader);
}

}  // namespace marlinth::ipc
