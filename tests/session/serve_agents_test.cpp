// A coding agent that reports nothing: the session recognises it in the
// foreground and guesses its state from its output or its window title. No
// real agent runs: small scripts under the agents' program names stand in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "session_client_support.hpp"

namespace marlinth::session::testing {
namespace {

namespace event = ipc::session::event;
namespace request = ipc::session::request;
using ipc::session::SessionEvent;

std::function<bool(const SessionEvent&)> guessed(std::optional<core::ProgramState> state,
                                                 std::string app) {
  return [=](const SessionEvent& seen) {
    const auto* top = std::get_if<event::TopStatus>(&seen);
    if (!top) return false;
    if (!state) return !top->status;
    return top->status && top->status->state == *state && top->status->app == app;
  };
}

void write_program(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The agent's turn ends when its output stops; a done agent waits for the
// user, which clients are shown as blocked.
TEST(ServeAgents, AKnownAgentIsWorkingWhileItPrintsAndDoneOnceQuiet) {
  TempDir bin;
  // It speaks a second after starting, so the session asks again which
  // program is in the foreground, then works on each line it reads.
  write_program(bin.path() / "claude", R"(#!/bin/bash
echo "agent started"
sleep 1.2
echo "agent listening"
while read -r line; do
  for i in $(seq 25); do echo "working on $line $i"; sleep 0.1; done
done
)");
  ServeOptions options;
  options.env["PATH"] = bin.path().string() + ":" + std::getenv("PATH");
  auto served = ServedSession::start(options);
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line("claude"));
  ASSERT_TRUE(client->wait_for_text("agent listening"));
  ASSERT_TRUE(client->type_line("task"));
  EXPECT_TRUE(client->wait_for(guessed(core::ProgramState::Working, "claude-code")));
  EXPECT_TRUE(client->wait_for(guessed(core::ProgramState::Blocked, "claude-code")));
}

TEST(ServeAgents, AnInterpretedAgentFollowsItsTitleUntilGuessingIsOff) {
  TempDir bin;
  write_program(bin.path() / "stand_in.py", R"py(import sys, time
def title(text):
    sys.stdout.write("\x1b]2;" + text + "\x07")
    sys.stdout.flush()
print("agent started", flush=True)
time.sleep(1.2)
title("\u2726 Working (x)")
sys.stdin.readline()
title("\u25c7 Ready (x)")
sys.stdin.readline()
)py");
  auto served = ServedSession::start({});
  ASSERT_TRUE(served);
  auto client = TestClient::connect(served->socket_path());
  ASSERT_TRUE(client);
  ASSERT_TRUE(client->type_line("/usr/bin/python3 " + (bin.path() / "stand_in.py").string()));
  EXPECT_TRUE(client->wait_for(guessed(core::ProgramState::Working, "gemini-cli")));
  ASSERT_TRUE(client->type_line(""));
  EXPECT_TRUE(client->wait_for(guessed(core::ProgramState::Blocked, "gemini-cli")));
  ASSERT_TRUE(client->send(request::SetGuessAgents{false}));
  EXPECT_TRUE(client->wait_for(guessed(std::nullopt, "")));
}

}  // namespace
}  // namespace marlinth::session::testing
