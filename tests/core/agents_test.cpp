/*
 * Checks how a running program is recognized as a known agent and how its state is guessed.
 * Recognition goes by program name, arguments or terminal title. The guess lives in an AgentGuess
 * that output, title and tick calls update, each returning true when the state changed;
 * agent_report then turns it into a summary. Time is passed in as an argument, so the tests step
 * through exact milliseconds without waiting.
 */
#include "core/agents.hpp"

#include <gtest/gtest.h>

namespace marlinth::core {
namespace {

using namespace std::chrono_literals;

// Maps a missing agent to nullopt, so that one comparison covers both outcomes.
std::optional<std::string_view> id_of(const std::optional<KnownAgent>& agent) {
  if (!agent) return std::nullopt;
  return agent->id;
}

TEST(Agents, ProgramNames) {
  // Both kinds of slash separate folders, case is folded, and known endings come off repeatedly:
  // "x.js.exe" loses .exe and then .js. A name that is all ending, or a path ending in a slash,
  // gives an empty name.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/usr/local/bin/Claude.EXE", "claude"},
      {"C:\\Tools\\codex.cmd", "codex"},
      {"aider.py", "aider"},
      {"x.js.exe", "x"},
      {".exe", ""},
      {"/usr/bin/", ""},
  };
  for (auto [path, name] : cases) EXPECT_EQ(agent_program_name(path), name) << path;
}

TEST(Agents, KnownAgentFromProcess) {
  struct Case {
    std::string_view program;
    std::vector<std::string> args;
    std::optional<std::string_view> id;
  };
  // For an interpreter, options are skipped and the first plain argument or the module after -m
  // names the agent. An empty argument counts as plain, so "codex" after it isn't reached. bash
  // isn't treated as an interpreter, and the env row shows that args[0] can name the agent by
  // itself.
  const Case cases[] = {
      {"/usr/bin/python3.12", {"python3.12", "-u", "-m", "aider"}, "aider"},
      {"node", {"node", "--inspect", "/x/codex.js"}, "codex"},
      {"node", {"node"}, std::nullopt},
      {"bash", {"bash", "claude"}, std::nullopt},
      {"/opt/bin/agy", {}, "antigravity"},
      {"/usr/bin/env", {"kiro-cli"}, "kiro"},
      {"node", {"node", "-m"}, std::nullopt},
      {"node", {"node", "", "codex"}, std::nullopt},
      {"python", {"python", "-X", "script.py", "aider"}, std::nullopt},  // first plain argument
      {"pythonw", {"pythonw", "aider"}, "aider"},
      {"pytho", {"pytho", "aider"}, std::nullopt},  // too short to be a python
  };
  for (const auto& c : cases) {
    EXPECT_EQ(id_of(known_agent(c.program, c.args)), c.id) << c.program;
  }
}

TEST(Agents, InterpretedGemini) {
  // A title needs both a known start and a folder in parentheses at the end; either one alone
  // isn't enough, and neither is the right title under another program.
  EXPECT_EQ(id_of(guess_interpreted_agent("node", "\u2726 working (repo)")), "gemini-cli");
  EXPECT_EQ(id_of(guess_interpreted_agent("node", "  Gemini CLI (~/src)  ")), "gemini-cli");
  EXPECT_EQ(id_of(guess_interpreted_agent("node", "Gemini CLI")), std::nullopt);
  EXPECT_EQ(id_of(guess_interpreted_agent("bash", "\u2726 working (repo)")), std::nullopt);
  EXPECT_EQ(id_of(guess_interpreted_agent("node", "\u2726 (")), std::nullopt);
}

class GuessTest : public ::testing::Test {
 protected:
  // Sets up the moment just after a key press at t0, with guessing armed.
  void SetUp() override {
    guess.agent = agent_by_name("claude");
    guess.armed = true;
    guess.last_input = t0;
  }
  AgentInstant at(std::chrono::milliseconds ms) const { return t0 + ms; }

  AgentInstant t0 = AgentInstant{} + 1000s;
  AgentGuess guess;
};

TEST_F(GuessTest, BurstThenQuiet) {
  EXPECT_FALSE(agent_output(guess, at(200ms)));  // echo of the key press
  EXPECT_FALSE(guess.last_output);
  EXPECT_FALSE(agent_output(guess, at(700ms)));  // burst begins
  EXPECT_FALSE(agent_output(guess, at(1100ms)));
  EXPECT_TRUE(agent_output(guess, at(1200ms)));  // 0.5 s of output
  EXPECT_EQ(guess.state, GuessState::Working);
  EXPECT_FALSE(agent_output(guess, at(1300ms)));
  // The last output came at 1300 ms and the quiet time is 2500 ms, so the deadline is 3800 ms. A
  // tick 1 ms earlier changes nothing.
  EXPECT_EQ(agent_deadline(guess), at(3800ms));
  EXPECT_FALSE(agent_tick(guess, at(3799ms)));
  EXPECT_TRUE(agent_tick(guess, at(3800ms)));
  EXPECT_EQ(guess.state, GuessState::Done);
  EXPECT_FALSE(guess.armed);
  EXPECT_FALSE(agent_output(guess, at(5000ms)));  // disarmed until the user types
  EXPECT_EQ(agent_deadline(guess), std::nullopt);
}

TEST_F(GuessTest, PauseStartsNewBurst) {
  agent_output(guess, at(700ms));
  agent_output(guess, at(1000ms));
  // Had the old burst gone on, 2600 - 700 = 1900 ms would be well past the 500 ms needed. The
  // pause restarts the count at 2600, so 3000 is too early and 3100 is enough.
  EXPECT_FALSE(agent_output(guess, at(2600ms)));  // gap of 1.6 s
  EXPECT_EQ(guess.burst_start, at(2600ms));
  EXPECT_FALSE(agent_output(guess, at(3000ms)));
  EXPECT_TRUE(agent_output(guess, at(3100ms)));
}

TEST_F(GuessTest, TitleGlyphsTakeOver) {
  guess.agent = agent_by_name("gemini");
  EXPECT_FALSE(agent_title(guess, "\u25c7 Ready (repo)"));  // Done only after another state
  EXPECT_EQ(guess.state, GuessState::Idle);
  EXPECT_TRUE(guess.title_driven);
  // These two outputs are 800 ms apart, long enough for Working in a guess driven by output. Once
  // a title glyph was seen, output and ticks no longer move the state.
  EXPECT_FALSE(agent_output(guess, at(700ms)));
  EXPECT_FALSE(agent_output(guess, at(1500ms)));
  EXPECT_EQ(guess.state, GuessState::Idle);
  EXPECT_TRUE(agent_title(guess, "  \u270b Approve? (repo)"));
  EXPECT_EQ(guess.state, GuessState::Blocked);
  EXPECT_TRUE(agent_title(guess, "\u25c7 Ready (repo)"));
  EXPECT_EQ(guess.state, GuessState::Done);
  EXPECT_FALSE(agent_title(guess, "plain title"));
  EXPECT_FALSE(agent_tick(guess, at(100000ms)));

  AgentGuess other;
  other.agent = agent_by_name("claude");
  // The same kind of glyph does nothing for an agent whose titles aren't read this way.
  EXPECT_FALSE(agent_title(other, "\u2726 x (y)"));
  EXPECT_FALSE(other.title_driven);
}

TEST(AgentReport, MapsGuessedStates) {
  AgentGuess guess;
  guess.agent = agent_by_name("codex");
  // A new guess is idle, and an idle agent gives no report.
  EXPECT_EQ(agent_report(guess), std::nullopt);
  guess.state = GuessState::Done;
  auto summary = agent_report(guess);
  ASSERT_TRUE(summary);
  // Done and Blocked both report as Blocked; only the kind tells them apart, being empty for Done
  // and Permission for Blocked.
  EXPECT_EQ(summary->state, ProgramState::Blocked);
  EXPECT_EQ(summary->kind, std::nullopt);
  EXPECT_EQ(summary->app, "codex");
  EXPECT_EQ(summary->title, "Codex");
  guess.state = GuessState::Blocked;
  EXPECT_EQ(agent_report(guess)->kind, BlockedKind::Permission);
  guess.state = GuessState::Working;
  EXPECT_EQ(agent_report(guess)->state, ProgramState::Working);
  EXPECT_EQ(known_agents().size(), 14u);
}

}  // namespace
}  // namespace marlinth::core
