/*
 * Pins the byte layout of the requests, replies and app messages that cross the connection, and of
 * the records inside them. Most tests hand a table to check_examples, which encodes each value,
 * compares the bytes and decodes them again, or to check_refusals, which expects a given error
 * kind for a malformed body. The others cover the defaults session_start fills in, the versions
 * that gate app commands, and messages sent back to back as frames. The expected bytes are written
 * by hand, so a change made alike to encoder and decoder still shows up here.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/protocol/app_messages.hpp"
#include "ipc/protocol/records.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"
#include "ipc/test_support.hpp"

namespace marlinth::ipc {
namespace {

using codec::CodecErrorKind;
using testing::concat;
using testing::hex;
using testing::text;
using testing::operator+;

// T decides what is written: for a variant type such as CoordinatorRequest the bytes begin with a
// number that picks the alternative, while a plain record such as LaunchSpec starts straight with
// its first field.
template <typename T>
std::vector<uint8_t> encoded(const T& value) {
  codec::BodyEncoder out;
  codec::encode(out, value);
  return out.bytes();
}

// Decodes one T from the front of the bytes. Nothing here looks at what is left over afterwards,
// so a passing decode doesn't prove that the whole input was used.
template <typename T>
codec::Decoded<T> decoded(const std::vector<uint8_t>& bytes) {
  codec::BodyDecoder in(bytes);
  return codec::decode<T>(in);
}

template <typename T>
struct Example {
  const char* what;
  T value;
  std::vector<uint8_t> bytes;
};

// The tests name T explicitly, since it can't be deduced from a braced table. It also turns each
// bare alternative in the table into the variant that is really sent.
template <typename T>
void check_examples(const std::vector<Example<T>>& examples) {
  for (const auto& e : examples) {
    EXPECT_EQ(encoded(e.value), e.bytes) << e.what;
    auto back = decoded<T>(e.bytes);
    // A body that fails to decode leaves no value to compare, so this has to be an ASSERT. It
    // returns from this function only: the rest of the table is skipped, but the calling test goes
    // on.
    ASSERT_TRUE(back.has_value()) << e.what << ": " << back.error().text();
    EXPECT_EQ(*back, e.value) << e.what;
  }
}

template <typename T>
void check_refusals(const std::vector<std::pair<std::vector<uint8_t>, CodecErrorKind>>& cases) {
  for (const auto& [bytes, kind] : cases) {
    auto result = decoded<T>(bytes);
    // The leading colons matter: inside this namespace plain "testing" means
    // marlinth::ipc::testing, not the one of GoogleTest.
    ASSERT_FALSE(result.has_value()) << ::testing::PrintToString(bytes);
    EXPECT_EQ(result.error().kind, kind) << ::testing::PrintToString(bytes);
  }
}

const base::TermSize kSize{24, 80, 10, 20};

// Integers are varints: seven bits to a byte, low bits first, the top bit set while more bytes
// follow. So 65535 is FF FF 03 (127 + 127 * 128 + 3 * 16384), and numbers below 128, like the four
// of kSize, take one byte.
TEST(Records, BytesOnTheWire) {
  EXPECT_EQ(encoded(LaunchSpec{}), hex("00 00 00"));
  EXPECT_EQ(encoded(kSize), hex("18 50 0A 14"));
  EXPECT_EQ(encoded(base::TermSize{65535, 0, 0, 0}), hex("FF FF 03 00 00 00"));
  // A string is its byte count and then its bytes, so "/e" is 02 2F 65. The ID with only its top
  // bit set needs ten bytes: nine of 80 carry 63 zero bits, and the final 01 is bit 63.
  check_examples<SessionInfo>({
      {"session info", SessionInfo{SessionId{1}, "/e", 7, "sh"}, hex("01 02 2F 65 07 02 73 68")},
      {"top bit id", SessionInfo{SessionId{uint64_t{1} << 63}, "", 0, ""},
       hex("80 80 80 80 80 80 80 80 80 01 00 00 00")},
  });
  // FF FF 04 is 81919, too large for the 16-bit row count. In the SessionInfo body below, FF FF FF
  // FF 10 likewise goes past 32 bits. Both must be refused instead of being cut to the low bits.
  check_refusals<base::TermSize>({{hex("FF FF 04 00 00 00"), CodecErrorKind::VarintOverflow}});
  check_refusals<ShellOptions>({{hex("00 00 00 03"), CodecErrorKind::UnknownVariant}});
  check_refusals<SessionInfo>({{hex("01 00 FF FF FF FF 10 00"), CodecErrorKind::VarintOverflow}});
  EXPECT_EQ(cmd_clink_word(CmdClink::Inject), "inject");
}

TEST(Requests, BytesOnTheWire) {
  const LaunchSpec full{"vim", {"a.txt"}, "/w"};
  ShellOptions shell{"zsh", {{"K", "v"}}, "init", CmdClink::Off};
  // After the byte that picks the request, an optional is 00, or 01 and its value, and a list is a
  // count and its items. In OpenInApp, 01 03 "vim" is therefore a program that is present, and 01
  // 05 "a.txt" a list of one argument.
  check_examples<CoordinatorRequest>({
      {"Stop", request::Stop{}, hex("06")},
      {"ListSessions", request::ListSessions{}, hex("01")},
      {"GetLayout", request::GetLayout{}, hex("02")},
      {"LinkApp", request::LinkApp{}, hex("04")},
      {"GetRemotePanes", request::GetRemotePanes{}, hex("0C")},
      {"StartSession", request::StartSession{LaunchSpec{}, kSize}, hex("00 00 00 00 18 50 0A 14")},
      {"AskApp ListPanes", request::AskApp{app_command::ListPanes{}}, hex("08 00")},
      {"AppAnswered 300 Done", request::AppAnswered{300, app_answer::Done{}}, hex("09 AC 02 02")},
      {"SaveRemotePanes empty", request::SaveRemotePanes{}, hex("0B 00")},
      {"SaveLayout empty", request::SaveLayout{}, hex("03 00 00")},
      {"OpenInApp", request::OpenInApp{full},
       hex("05 01 03") + text("vim") + hex("01 05") + text("a.txt") + hex("01 02") + text("/w")},
      {"StartSessionTerm",
       request::StartSessionTerm{LaunchSpec{}, kSize, TermOptions{true, "xterm"}},
       concat(hex("07 00 00 00 18 50 0A 14 01 01 05"), "xterm")},
      {"StartSessionShell", request::StartSessionShell{LaunchSpec{}, kSize, {}, shell},
       hex("0A 00 00 00 18 50 0A 14 00 00 01 03") + text("zsh") + hex("01 01") + text("K") +
           hex("01") + text("v") + hex("01 04") + text("init") + hex("02")},
      {"StartSessionFrom", request::StartSessionFrom{LaunchSpec{}, kSize, {}, {}, "box"},
       concat(hex("0D 00 00 00 18 50 0A 14 00 00 00 00 00 00 03"), "box")},
      {"ListProjects", request::ListProjects{std::nullopt, {"a"}}, concat(hex("0E 00 01 01"), "a")},
      {"AddWorktree", request::AddWorktree{"r", "b", std::nullopt},
       hex("0F 01") + text("r") + hex("01") + text("b") + hex("00")},
  });
  // Each body is valid up to the byte that spoils it, so the error kind shows which check fired.
  // In the StartSessionTerm body (07) that is the 02 where a bool belongs; in the last one C3
  // opens a two-byte UTF-8 character that 28 can't continue.
  check_refusals<CoordinatorRequest>({
      {hex("10"), CodecErrorKind::UnknownVariant},
      {{}, CodecErrorKind::EndOfInput},
      {hex("07 00 00 00 18 50 0A 14 02 00"), CodecErrorKind::InvalidBool},
      {hex("0A 00 00 00 18 50 0A 14 00 00 00 00 00 03"), CodecErrorKind::UnknownVariant},
      {hex("00 00 00 00 FF FF 04 50 0A 14"), CodecErrorKind::VarintOverflow},
      {hex("08 0C"), CodecErrorKind::UnknownVariant},
      {hex("05 02"), CodecErrorKind::InvalidOptionTag},
      {hex("0E 01 02 C3 28 00"), CodecErrorKind::InvalidUtf8},
  });
}

// session_start brings the different start requests to one shape, so code behind it needn't know
// which one arrived. Fields a request lacks come out as their defaults, and a request that starts
// no session gives nothing.
TEST(Requests, EveryStartFormFillsWhatItDoesNotCarry) {
  auto plain = session_start(request::StartSession{LaunchSpec{"sh", {}, {}}, kSize});
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->term_options.shell_integration);
  EXPECT_FALSE(plain->term_options.term);
  EXPECT_FALSE(plain->shell_options.shell_id);
  EXPECT_TRUE(plain->shell_options.env.empty());
  EXPECT_FALSE(plain->shell_options.init);
  EXPECT_EQ(plain->shell_options.cmd_clink, CmdClink::Auto);
  EXPECT_FALSE(plain->from);
  auto from = session_start(request::StartSessionFrom{LaunchSpec{}, kSize, {}, {}, "box"});
  ASSERT_TRUE(from.has_value());
  EXPECT_EQ(from->from, "box");
  EXPECT_FALSE(session_start(request::Stop{}).has_value());
}

TEST(Replies, BytesOnTheWire) {
  check_examples<CoordinatorReply>({
      {"Done", reply::Done{}, hex("04")},
      {"AppLinked", reply::AppLinked{}, hex("05")},
      {"AppAlreadyLinked", reply::AppAlreadyLinked{}, hex("06")},
      {"Failed x", reply::Failed{"x"}, hex("02 01 78")},
      {"Started", reply::Started{SessionInfo{SessionId{1}, "/e", 7, "sh"}},
       hex("00 01 02 2F 65 07 02 73 68")},
      {"SessionList empty", reply::SessionList{}, hex("01 00")},
      {"Projects empty", reply::Projects{}, hex("09 00")},
      {"Layout empty", reply::Layout{}, hex("03 00 00")},
      {"Answered Done", reply::Answered{app_answer::Done{}}, hex("07 02")},
      {"RemotePanes empty", reply::RemotePanes{}, hex("08 00")},
      {"Worktree", reply::Worktree{"/w"}, hex("0A 02 2F 77")},
      {"Projects scanned",
       reply::Projects{{Project{"/r", "~/r", "/r", false, false, "", {}, {}, ""}}},
       hex("09 01 02 2F 72 03 7E 2F 72 02 2F 72 00 00 00 00 00 00")},
  });
  // The Projects body has one project with three empty strings, then 02 in place of its first
  // bool. The Failed body promises five bytes of text and holds one.
  check_refusals<CoordinatorReply>({
      {hex("0B"), CodecErrorKind::UnknownVariant},
      {hex("09 01 00 00 00 02 00 00 00 00 00"), CodecErrorKind::InvalidBool},
      {hex("02 05 61"), CodecErrorKind::EndOfInput},
  });
}

TEST(AppMessages, BytesOnTheWire) {
  check_examples<AppCommand>({
      {"ListPanes", app_command::ListPanes{}, hex("00")},
      {"ListAgents", app_command::ListAgents{}, hex("0B")},
      {"Focus", app_command::Focus{SessionId{0x2A}}, hex("03 2A")},
      {"SplitPane", app_command::SplitPane{LaunchSpec{}, SessionId{1}, true},
       hex("02 00 00 00 01 01")},
      {"NewTabWithShell", app_command::NewTabWithShell{"zsh", std::nullopt, std::nullopt},
       hex("04 03 7A 73 68 00 00")},
      {"RunCommand", app_command::RunCommand{SessionId{2}, "ls", ""}, hex("08 02 02 6C 73 00")},
  });
  check_examples<AppMessage>({
      {"Ask ListAgents", app_message::Ask{5, app_command::ListAgents{}}, hex("01 05 0B")},
      {"OpenProgram", app_message::OpenProgram{LaunchSpec{}}, hex("00 00 00 00")},
      {"SessionFrom", app_message::SessionFrom{SessionInfo{SessionId{1}, "/e", 7, "sh"}, "b"},
       hex("02 01 02 2F 65 07 02 73 68 01 62")},
  });
  // Signed numbers are zigzag coded before they become varints, which keeps small negative ones
  // short: the exit code -1 is written 01 in Run Finished, and 2 is written 04 in Commands.
  check_examples<AppAnswer>({
      {"Done", app_answer::Done{}, hex("02")},
      {"Ticket", app_answer::Ticket{7}, hex("06 07")},
      {"Run Finished", app_answer::Run{run_status::Finished{-1, "ok"}},
       hex("07 03 01 01 02 6F 6B")},
      {"AgentStates", app_answer::AgentStates{{{SessionId{9}, LegacyAgentState::Blocked}}},
       hex("08 01 09 01")},
      {"Agents",
       app_answer::Agents{
           {AgentInfo{SessionId{9}, AgentState::Working, std::nullopt, 40, {}, {}, {}}}},
       hex("09 01 09 01 00 01 28 00 00 00")},
      {"Panes starting",
       app_answer::Panes{{PaneInfo{std::nullopt, 1, 2, "t", std::nullopt, true, false, 3}}},
       hex("00 01 00 01 02 01 74 00 01 00 03")},
      {"Commands", app_answer::Commands{{CommandInfo{4, "make", 2, false, 10, 20, std::nullopt}}},
       hex("04 01 04 04") + text("make") + hex("01 04 00 01 0A 01 14 00")},
  });
  check_refusals<AppAnswer>({
      {hex("0A"), CodecErrorKind::UnknownVariant},
      {hex("07 05"), CodecErrorKind::UnknownVariant},
      {hex("09 01 09 05"), CodecErrorKind::UnknownVariant},
      {hex("09 01 09 02 01 03"), CodecErrorKind::UnknownVariant},
      {hex("08 01 09 03"), CodecErrorKind::UnknownVariant},
      {hex("00 01 00 01 02 01 74 00 02"), CodecErrorKind::InvalidBool},
  });
  check_refusals<AppCommand>({{hex("02 00 00 00 01 02"), CodecErrorKind::InvalidBool}});
  check_refusals<AppMessage>({{hex("03"), CodecErrorKind::UnknownVariant}});
}

TEST(AppMessages, MinimumVersionsGateCommands) {
  // The lowest version that knows each command. Raising one of these would withhold the command
  // from apps that understand it, and lowering one would send it to apps that can't decode it.
  const std::pair<AppCommand, uint16_t> cases[] = {
      {app_command::ListPanes{}, 8},        {app_command::Focus{}, 8},
      {app_command::NewTabWithShell{}, 9},  {app_command::SplitPaneWithShell{}, 9},
      {app_command::ListCommands{}, 10},    {app_command::RunState{}, 10},
      {app_command::ListAgentStates{}, 21}, {app_command::ListAgents{}, 26},
  };
  for (const auto& [command, version] : cases)
    EXPECT_EQ(minimum_version(command), version) << command.index();
}

// The legacy form carries just an ID and a state, so the other fields stay empty. The states must
// be matched by name: 01 on the wire is Blocked in AgentStates but Working in Agents.
TEST(AppMessages, LegacyAgentStatesBecomeFullRecords) {
  const auto info = agent_info_from_legacy(SessionId{9}, LegacyAgentState::Blocked);
  // The extra parentheses keep the preprocessor from splitting the macro's arguments at the commas
  // inside the braces.
  EXPECT_EQ(info,
            (AgentInfo{SessionId{9}, AgentState::Blocked, std::nullopt, std::nullopt, {}, {}, {}}));
  EXPECT_EQ(agent_info_from_legacy(SessionId{1}, LegacyAgentState::Done).state, AgentState::Done);
}

// The three messages share one sink and one reader, so each read must consume exactly its own
// frame or the next one fails.
TEST(Messages, RoundTripOverFrames) {
  const CoordinatorRequest request =
      request::AskApp{app_command::SplitPaneWithShell{"bash", SessionId{3}, true, "/w"}};
  const CoordinatorReply reply = reply::Answered{app_answer::PaneOpened{SessionId{0xdead}}};
  const AppMessage message =
      app_message::Ask{9, app_command::RunCommand{SessionId{3}, "make", "x"}};
  struct Sink final : ByteWriter {
    std::vector<uint8_t> bytes;
    std::expected<void, IoError> write_all(std::span<const uint8_t> b) override {
      bytes.insert(bytes.end(), b.begin(), b.end());
      return {};
    }
  } sink;
  ASSERT_TRUE(send_request(sink, request).has_value());
  ASSERT_TRUE(send_reply(sink, reply).has_value());
  ASSERT_TRUE(send_app_message(sink, message).has_value());
  MemoryReader reader(sink.bytes);
  // The result is compared with the message directly: a failed read counts as unequal and is
  // reported without touching a missing value.
  EXPECT_EQ(read_request(reader), request);
  EXPECT_EQ(read_reply(reader), reply);
  EXPECT_EQ(read_app_message(reader), message);
}

}  // namespace
}  // namespace marlinth::ipc
