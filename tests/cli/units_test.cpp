// The client's pure pieces: agent labels, the application's start command,
// the escaping of peers' texts, and the command table's words.

#include <gtest/gtest.h>

#include <set>

#include "cli/client_main.hpp"
#include "cli/open_here.hpp"
#include "cli/output.hpp"
#include "cli/pane_list.hpp"
#include "cli/status_word.hpp"

namespace marlinth::cli {
namespace {

TEST(AgentLabel, NamesEveryStateAndNeed) {
  using ipc::AgentNeed;
  using ipc::AgentState;
  struct Case {
    AgentState state;
    std::optional<AgentNeed> need;
    std::optional<uint8_t> progress;
    std::string label;
  };
  const std::vector<Case> cases{
      {AgentState::Idle, {}, {}, "Idle"},
      {AgentState::Working, {}, 40, "Working, 40%"},
      {AgentState::Blocked, AgentNeed::Approval, {}, "Needs approval"},
      {AgentState::Blocked, AgentNeed::Answer, {}, "Needs an answer"},
      {AgentState::Blocked, AgentNeed::SignIn, {}, "Needs sign-in"},
      {AgentState::Blocked, {}, {}, "Needs input"},
      {AgentState::Done, {}, 100, "Done, 100%"},
      {AgentState::Error, {}, {}, "Failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(agent_state_label(
                  ipc::AgentInfo{ipc::SessionId{1}, c.state, c.need, c.progress, {}, {}, {}}),
              c.label);
  }
}

TEST(StatusWords, FoldAsciiCaseOnly) {
  EXPECT_EQ(parse_status_word("BUSY"), core::StatusWord::Working);
  EXPECT_EQ(parse_status_word("Waiting"), core::StatusWord::Waiting);
  EXPECT_EQ(parse_status_word("IDLE"), core::StatusWord::Done);
  EXPECT_EQ(parse_status_word("clear"), std::nullopt);
  EXPECT_EQ(parse_status_word("done!"), std::nullopt);
}

std::optional<std::string> some_env(std::string_view name) {
  if (name == "MARLINTH_INSTANCE") return "work";
  if (name == "MARLINTH_LOG") return "debug";
  return std::nullopt;
}

TEST(AppCommand, BesideTheProgramOrThroughTheBundle) {
  auto plain = app_command("/opt/marlinth/bin/marlinth", "/home/a b", some_env);
  EXPECT_EQ(plain.program, "/opt/marlinth/bin/marlinth-app");
  EXPECT_EQ(plain.args, (std::vector<std::string>{"--cwd", "/home/a b"}));
  EXPECT_TRUE(plain.env_set.empty());

  auto bundle = app_command("/Applications/Marlinth.app/Contents/MacOS/marlinth", "/w", some_env);
  EXPECT_EQ(bundle.program, "/usr/bin/open");
  EXPECT_EQ(bundle.args, (std::vector<std::string>{"-n", "-a", "/Applications/Marlinth.app",
                                                   "--env", "MARLINTH_INSTANCE=work", "--env",
                                                   "MARLINTH_LOG=debug", "--args", "--cwd", "/w"}));

  // Only a folder of that exact shape is a bundle.
  EXPECT_EQ(app_command("/x/Marlinth/Contents/MacOS/marlinth", "/w", some_env).program,
            "/x/Marlinth/Contents/MacOS/marlinth-app");
}

TEST(PeerText, ControlCharactersAreEscaped) {
  EXPECT_EQ(escape_controls("plain text, tab\tkept"), "plain text, tab\tkept");
  EXPECT_EQ(escape_controls("a\nb\rc\x1b[1m\x7f"), "a\\nb\\rc\\u{1b}[1m\\u{7f}");
  EXPECT_EQ(escape_controls("\xc2\x9b"
                            "31m"),
            "\\u{9b}31m");
  EXPECT_EQ(escape_controls("bad \xff"), "bad \xef\xbf\xbd");
}

// A command line runs the first row that takes its word, found without
// making the rows after it: that is the whole table's choice only while no
// word belongs to two rows.
TEST(ClientCommands, NoTwoRowsShareAWord) {
  std::set<std::string_view> seen;
  for (const Command& row : client_commands().commands)
    for (std::string_view word : row.words) EXPECT_TRUE(seen.insert(word).second) << word;
  EXPECT_TRUE(seen.contains("send-text"));
  EXPECT_TRUE(seen.contains("--version"));
}

}  // namespace
}  // namespace marlinth::cli
