// No text `marlinth mcp` gives an agent passes on a secret with a character
// a reader does not see put inside it: the real server asks the real
// coordinator, which forwards to the test application with its panes on real
// bash sessions; every tool's text is checked against each such character in
// each kind of secret.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "mcp_peer.hpp"
#include "support/split_secrets.hpp"

namespace marlinth::cli::testing {
namespace {

using test_support::code_point;
using test_support::kIgnorables;
using test_support::kSplitSecrets;
using test_support::with;

// Every kind of secret split by `ignorable`, one to a line, as given or as
// redaction gives it.
enum class Form { Given, Redacted };
std::string every_kind(char32_t ignorable, Form form, std::string_view line_end = "\n") {
  std::string text;
  for (const auto& secret : kSplitSecrets) {
    if (!text.empty()) text += line_end;
    text += with(form == Form::Given ? secret.input : secret.expected, ignorable);
  }
  return text;
}

// The command of ID n + 1 and its output hold every kind split by the nth
// ignorable character. Each run the user allows is a no-op typed into bash
// whose reported output holds every kind split by one of a few of the
// characters, and one run fails with a reason that holds them.
constexpr char32_t kRunIgnorables[] = {0x00AD, 0x034F, 0x180E};

std::string run_line(char32_t ignorable) {
  return ": " + code_point(ignorable);
}

Json secrets_app_script() {
  Json commands = Json::array();
  Json outputs = Json::array();
  for (size_t i = 0; i < std::size(kIgnorables); ++i) {
    const std::string given = every_kind(kIgnorables[i], Form::Given);
    commands.push_back({{"id", i + 1}, {"command", given}, {"exit_code", 0}});
    outputs.push_back({{"command", i + 1}, {"text", given}});
  }
  Json runs = Json::array();
  for (const char32_t ignorable : kRunIgnorables) {
    runs.push_back({{"command", run_line(ignorable)},
                    {"decision", "run"},
                    {"exit_code", 0},
                    {"output", every_kind(ignorable, Form::Given)}});
  }
  runs.push_back({{"command", "make deploy"},
                  {"decision", "fail"},
                  {"reason", every_kind(0x180E, Form::Given)}});
  return {{"commands", commands}, {"outputs", outputs}, {"runs", runs}};
}

class McpRedaction : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(linked_.start(secrets_app_script()));
    pane_ = linked_.new_bash_tab();
    ASSERT_EQ(pane_.size(), 16u);
    peer_.initialize();
  }

  // One call's text and isError.
  std::pair<std::string, bool> call(const std::string& tool, const Json& arguments) {
    peer_.call(++calls_, tool, arguments);
    const Json answer = peer_.next();
    if (answer.is_null()) return {"(no answer)", true};
    return McpPeer::tool_text(answer);
  }

  McpSandbox sandbox_;
  LinkedApp linked_{sandbox_};
  std::string pane_;
  McpPeer peer_;
  int calls_ = 0;
};

TEST_F(McpRedaction, ListCommandsAndReadOutputSkipEveryIgnorableCharacter) {
  // A command line's row shows its line ends escaped.
  const auto [rows, rows_failed] = call("list_commands", {{"pane", pane_}, {"last", 100}});
  EXPECT_FALSE(rows_failed) << rows;
  std::string expected_rows;
  for (size_t i = 0; i < std::size(kIgnorables); ++i) {
    if (i > 0) expected_rows += '\n';
    expected_rows += std::to_string(i + 1) + " | " +
                     every_kind(kIgnorables[i], Form::Redacted, "\\n") + " | exit 0 | ?";
  }
  EXPECT_EQ(rows, expected_rows);

  for (size_t i = 0; i < std::size(kIgnorables); ++i) {
    EXPECT_EQ(call("read_output", {{"pane", pane_}, {"command", i + 1}}),
              (std::pair{every_kind(kIgnorables[i], Form::Redacted), false}))
        << code_point(kIgnorables[i]);
  }
}

TEST_F(McpRedaction, RunCommandAnswersSkipEveryIgnorableCharacter) {
  for (const char32_t ignorable : kRunIgnorables) {
    EXPECT_EQ(call("run_command", {{"pane", pane_}, {"command", run_line(ignorable)}}),
              (std::pair{"Exit code: 0\nOutput:\n" + every_kind(ignorable, Form::Redacted), false}))
        << code_point(ignorable);
  }
  EXPECT_EQ(call("run_command", {{"pane", pane_}, {"command", "make deploy"}}),
            (std::pair{every_kind(0x180E, Form::Redacted), true}));
}

// A pane's title (here the program it started with), from a real session
// whose program lies in a folder named by a split token. Folders are shown
// as they are.
TEST_F(McpRedaction, ListPanesSkipsEveryIgnorableCharacterInTitles) {
  const std::string_view token = "ghp_abcdefghijklmno{}pqrstuvwxyz0123456789";
  for (const char32_t ignorable : {U'\u00AD', U'\u034F', U'\u180E', U'\u3164', U'\U000E0001'}) {
    const std::string folder = sandbox_.root() + "/" + with(token, ignorable);
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink("/bin/bash", folder + "/bash");
    const auto opened = sandbox_.run(
        {"new-tab", "--cwd", sandbox_.root(), "--", folder + "/bash", "--norc", "--noprofile"});
    ASSERT_EQ(opened.status, 0) << opened.err;
    const std::string pane = opened.out.substr(0, 16);

    const auto [rows, failed] = call("list_panes", Json::object());
    EXPECT_FALSE(failed) << rows;
    const std::string row_end =
        " | " + sandbox_.root() + "/[redacted]/bash | " + sandbox_.root() + " | has the keyboard";
    const size_t row = rows.find(pane + " | ");
    ASSERT_NE(row, std::string::npos) << rows;
    EXPECT_EQ(rows.substr(rows.find(" | ", rows.find(" | ", row) + 3), row_end.size()), row_end)
        << code_point(ignorable);
  }
}

}  // namespace
}  // namespace marlinth::cli::testing
