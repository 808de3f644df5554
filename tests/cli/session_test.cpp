// notify, status and send-text against a small session host speaking the
// real session protocol on the pane's real endpoint.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace marlinth::cli::testing {
namespace {

namespace req = ipc::session::request;
namespace ev = ipc::session::event;
using Requests = std::vector<ipc::session::SessionRequest>;

// The same pane is written below as 000000000000001f, 1f and 1F.
constexpr ipc::SessionId kPane{0x1f};
const req::Notify notify(std::string title, std::string body) {
  return req::Notify{std::move(title), std::move(body), ipc::session::notice_source::Command{}};
}

// Each case runs twice against one host, first with the pane from the environment and then with
// --pane, and must write the same requests both times.
TEST(PaneRequests, CommandsWriteTheirRequests) {
  Sandbox sandbox;
  struct Case {
    std::vector<std::string> args;
    std::string input;
    Requests requests;
  };
  // The last --title wins, and "--" is ordinary text, not an end of options. Status words ignore
  // case and have synonyms: BUSY and Working both give Working, while clear sends no status at
  // all. --enter adds "\r" to typed text but follows a paste as a Text of its own, and repeating
  // it adds nothing. A "-" means standard input only when it is the sole word; with "x" after it,
  // it is sent as typed.
  const std::vector<Case> cases{
      {{"notify", "--title", "Build"}, "", {notify("Build", "")}},
      {{"notify", "--title", "A", "--title", "B", "all", "good"}, "", {notify("B", "all good")}},
      {{"notify", "--", "hi"}, "", {notify("", "-- hi")}},
      {{"status", "BUSY"}, "", {req::SetStatus{core::StatusWord::Working}}},
      {{"status", "Working"}, "", {req::SetStatus{core::StatusWord::Working}}},
      {{"status", "Input"}, "", {req::SetStatus{core::StatusWord::Waiting}}},
      {{"status", "blocked"}, "", {req::SetStatus{core::StatusWord::Waiting}}},
      {{"status", "idle"}, "", {req::SetStatus{core::StatusWord::Done}}},
      {{"status", "clear"}, "", {req::SetStatus{std::nullopt}}},
      {{"send-text", "hello", "--enter"}, "", {req::Text{"hello\r"}}},
      {{"send-text", "--paste", "--enter", "hello"}, "", {req::Paste{"hello"}, req::Text{"\r"}}},
      {{"send-text", "--paste", "two", "words"}, "", {req::Paste{"two words"}}},
      {{"send-text", "--", "-n", "x"}, "", {req::Text{"-- -n x"}}},
      {{"send-text"}, "", {}},
      {{"send-text", "--enter", "--enter"}, "", {req::Text{"\r"}}},
      {{"send-text", "-", "x"}, "ignored", {req::Text{"- x"}}},
      {{"send-text", "-"}, "from\nstandin\n", {req::Text{"from\nstandin\n"}}},
      {{"send-text", "--paste", "-"}, "éß", {req::Paste{"éß"}}},
  };
  for (const auto& c : cases) {
    // A new host for each case keeps the recorded requests of one case out of the next.
    FakeSession session(kPane, 36, ev::WorkingDirectory{"/", std::nullopt});
    // The pane from the environment, then named with --pane.
    auto result = sandbox.run(c.args, RunOptions().with_input(c.input).with_env(
                                          {{"MARLINTH_SESSION", "000000000000001f"}}));
    EXPECT_EQ(result.err, "") << c.args[0];
    EXPECT_EQ(result.status, 0) << c.args[0];
    EXPECT_EQ(result.out, "");
    // The option goes straight after the command name, ahead of the case's own words, so
    // {"notify", "--", "hi"} becomes notify --pane 1F -- hi. The short upper-case form must name
    // the same pane as the padded one above.
    std::vector<std::string> with_pane{c.args[0], "--pane", "1F"};
    with_pane.insert(with_pane.end(), c.args.begin() + 1, c.args.end());
    result = sandbox.run(with_pane, RunOptions().with_input(c.input));
    EXPECT_EQ(result.status, 0) << c.args[0];
    // Both connections must have ended before the requests are compared, or the second run's could
    // still be missing. Even send-text without words, which writes nothing, is expected to
    // connect.
    ASSERT_TRUE(session.wait_closed(2));
    // The host records both runs in one list, so the expected requests are repeated in order: a
    // paste with --enter gives Paste, Text, Paste, Text.
    Requests twice = c.requests;
    twice.insert(twice.end(), c.requests.begin(), c.requests.end());
    EXPECT_EQ(session.requests(), twice) << c.args[0] << " " << c.args.back();
  }
}

// The refusal has to come from the client, judged by the version the host gave, with no request
// reaching the host.
TEST(PaneRequests, OlderSessionIsRefusedBeforeAnythingIsWritten) {
  Sandbox sandbox;
  const std::string too_old =
      "marlinth: the pane's session is from an older Marlinth, which can't do that; a new tab runs "
      "the new version\n";
  struct Case {
    uint16_t version;
    std::vector<std::string> args;
    Requests written;
  };
  // The pairs sit on both sides of each limit: status is refused at 20 and written at 21, notify
  // is refused at 6 and written at 7. Plain text already works at 1.
  const std::vector<Case> cases{
      {20, {"status", "--pane", "1f", "done"}, {}},
      {21, {"status", "--pane", "1f", "done"}, {req::SetStatus{core::StatusWord::Done}}},
      {6, {"notify", "--pane", "1f", "hi"}, {}},
      {7, {"notify", "--pane", "1f", "hi"}, {notify("", "hi")}},
      {1, {"send-text", "--pane", "1f", "hi"}, {req::Text{"hi"}}},
  };
  for (const auto& c : cases) {
    // Up to 22 a host sends no first event, and none is waited for.
    FakeSession session(kPane, c.version);
    const auto result = sandbox.run(c.args);
    // An empty list of requests doubles as the mark of a refused case, which expects status 2 and
    // the message; the others expect 0 and silence.
    EXPECT_EQ(result.status, c.written.empty() ? 2 : 0) << c.version << " " << c.args[0];
    EXPECT_EQ(result.err, c.written.empty() ? too_old : "");
    ASSERT_TRUE(session.wait_closed(1));
    EXPECT_EQ(session.requests(), c.written);
  }
}

// The host's first event tells the client it is restricted. send-text must then stop with the
// host's own words, while notify and status still go through.
TEST(PaneRequests, RestrictedClientMayOnlyNotifyAndSetStatus) {
  Sandbox sandbox;
  const std::string refusal =
      "Marlinth takes this only from programs started in its panes, and marlinth wasn't.\x1b[0m";
  struct Case {
    std::vector<std::string> args;
    Requests written;
  };
  const std::vector<Case> cases{
      {{"send-text", "--pane", "1f", "hi"}, {}},
      {{"notify", "--pane", "1f", "hi"}, {notify("", "hi")}},
      {{"status", "--pane", "1f", "working"}, {req::SetStatus{core::StatusWord::Working}}},
  };
  for (const auto& c : cases) {
    FakeSession session(kPane, 23, ev::Restricted{refusal});
    const auto result = sandbox.run(c.args);
    if (c.written.empty()) {
      EXPECT_EQ(result.status, 2);
      EXPECT_EQ(result.err,
                "marlinth: Marlinth takes this only from programs started in its panes, and "
                "marlinth wasn't.\\u{1b}[0m\n");
    } else {
      EXPECT_EQ(result.status, 0) << c.args[0];
      EXPECT_EQ(result.err, "");
    }
    // Refused or not, the client has connected, because the restriction is only learned from the
    // host's event.
    ASSERT_TRUE(session.wait_closed(1));
    EXPECT_EQ(session.requests(), c.written) << c.args[0];
  }
}

TEST(PaneRequests, StandardInputThatIsNotTextIsAnError) {
  Sandbox sandbox;
  FakeSession session(kPane, 36, ev::WorkingDirectory{"/", std::nullopt});
  // The valid "ok" before the two bad bytes must not be sent on its own; input is taken whole or
  // not at all.
  const auto result =
      sandbox.run({"send-text", "--pane", "1f", "-"}, RunOptions().with_input("ok\xff\xfe"));
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "marlinth: reading standard input: stream did not contain valid UTF-8\n");
  // Standard input is read before the pane is looked at: nothing connected.
  EXPECT_TRUE(session.requests().empty());
}

// A session host that closes the connection before its hello's answer is
// not said to have refused a user.
TEST(PaneRequests, AFailedHelloSaysWhatHappened) {
  Sandbox sandbox;
  // The host accepts the connection but closes it instead of answering, so the failure comes after
  // connecting and before any request.
  FakeSession session(kPane, 36, std::nullopt, FakeSession::Hello::Close);
  const auto result = sandbox.run({"notify", "--pane", "1f", "hi"});
  EXPECT_EQ(result.status, 2);
  // The cause is whatever the closed connection gave: closed, or reset.
  EXPECT_TRUE(
      result.err.starts_with("marlinth: the session of pane 000000000000001f didn't take "
                             "the connection (the connection "))
      << result.err;
  EXPECT_EQ(result.err.find("another user"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace marlinth::cli::testing
