// The session host's command line: option parsing, start options, and the
// whole program's exit codes and messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_support.hpp"
#include "session/command_line.hpp"
#include "session/mark_text.hpp"
#include "session/serve_options.hpp"

namespace marlinth::session {
namespace {

using testing::TempDir;

// Lets a test write its arguments as a braced list. The views point at string literals, so they
// stay valid for as long as the parser needs them.
base::Result<ServeArgs> serve(std::vector<std::string_view> args) {
  return parse_serve_args(args);
}

std::string usage() {
  return std::string(kUsageText);
}

// Pins the usage text by its byte count, so an edit that changes its length must change this
// number too. The text ends with its own newline, which the error reports below rely on for their
// spacing.
TEST(CommandLine, UsageTextIsExactSize) {
  EXPECT_EQ(kUsageText.size(), 1947u);
  EXPECT_TRUE(kUsageText.ends_with("Run it inside a terminal.\n"));
}

TEST(CommandLine, ServeOptionsAreStoredAsGiven) {
  // An option that takes a value takes the next argument whatever it looks like, so --term gets
  // "--weird". Numbers may carry a plus sign or leading zeros: "+30" is 30 and "007" is 7. B=b=c
  // splits at its first equals sign, and an empty --from counts as not given. Everything after --
  // belongs to the program, so the second --rows leaves the value at 30.
  auto parsed = serve({"--id",
                       "00ab",
                       "--rows",
                       "+30",
                       "--cols",
                       "007",
                       "--cell",
                       "9x18",
                       "--env",
                       "A=",
                       "--env",
                       "B=b=c",
                       "--term",
                       "--weird",
                       "--from",
                       "",
                       "--cmd-clink",
                       "inject",
                       "--shell-integration",
                       "--shell-id",
                       "bash",
                       "--cwd",
                       "~/x",
                       "--",
                       "prog",
                       "--rows",
                       "0"});
  ASSERT_TRUE(parsed) << parsed.error().chain();
  EXPECT_EQ(parsed->id, ipc::SessionId{0xab});
  EXPECT_EQ(parsed->rows, 30);
  EXPECT_EQ(parsed->cols, 7);
  EXPECT_EQ(parsed->cell_width, 9);
  EXPECT_EQ(parsed->cell_height, 18);
  EXPECT_EQ(parsed->env, (std::vector<EnvPair>{{"A", ""}, {"B", "b=c"}}));
  EXPECT_EQ(parsed->term, "--weird");
  EXPECT_EQ(parsed->from, std::nullopt);
  EXPECT_EQ(parsed->cmd_clink, shells::CmdClink::Inject);
  EXPECT_TRUE(parsed->shell_integration);
  EXPECT_EQ(parsed->shell_id, "bash");
  EXPECT_EQ(parsed->program, "prog");
  EXPECT_EQ(parsed->args, (std::vector<std::string>{"--rows", "0"}));

  // Nineteen digits, but three are leading zeros: the limit is on the value, which must fit in 64
  // bits, not on the length of the text.
  auto leading_zeros = serve({"--id", "0001234567890abcdef"});
  ASSERT_TRUE(leading_zeros);
  EXPECT_EQ(leading_zeros->id, ipc::SessionId{0x1234567890abcdefu});
  // A repeated option replaces the earlier value, and hex digits may be upper case.
  auto last_wins = serve({"--rows", "5", "--rows", "6", "--id", "FF"});
  ASSERT_TRUE(last_wins);
  EXPECT_EQ(last_wins->rows, 6);
  EXPECT_EQ(last_wins->id, ipc::SessionId{0xff});
}

TEST(CommandLine, ShellEnvDecodesEscapesAndSkipsBadLines) {
  // A real newline separates entries, so a newline inside a value is written as a backslash and an
  // n. The empty line and the B without an equals sign are skipped without failing the rest. A
  // lone backslash at the very end is kept as it is.
  auto pairs = parse_shell_env("A=1\n\nB\nC=x\\ny\\\\z\\");
  EXPECT_EQ(pairs, (std::vector<EnvPair>{{"A", "1"}, {"C", "x\ny\\z\\"}}));
  EXPECT_EQ(parse_env_line("=v"), std::nullopt);
  // An unknown escape loses its backslash and keeps the character, so \q becomes q.
  EXPECT_EQ(parse_env_line("D=\\q"), (EnvPair{"D", "q"}));
}

TEST(CommandLine, ServeStartOptionsOrderEnvironmentChanges) {
  TempDir home;
  auto parsed = serve({"--id", "2a", "--env", "X=from-option", "--env", "Y=1", "--cwd", "~", "--",
                       "/bin/echo", "hi"});
  ASSERT_TRUE(parsed);
  // X is set both here and by --env, and MARLINTH_SESSION holds a false value, so the checks below
  // show which source wins.
  HostSetting host{{{"X", "from-shell-env"}, {"MARLINTH_SESSION", "forged"}}, home.path(), false};
  StartOptions options = serve_start_options(*parsed, host);
  EXPECT_EQ(options.command.program, "/bin/echo");
  EXPECT_EQ(options.command.args, std::vector<std::string>{"hi"});
  EXPECT_EQ(options.command.cwd, home.path().string());
  auto value = [&](std::string_view name) { return program_env(options.command, name); };
  // The host's setting is applied after the --env options and beats them; Y, set only by an
  // option, comes through unchanged.
  EXPECT_EQ(value("X").value, "from-shell-env");
  EXPECT_EQ(value("Y").value, "1");
  // The session's own id overrides what the host's setting held, written as 16 hex digits: 2a gets
  // fourteen zeros in front.
  EXPECT_EQ(value("MARLINTH_SESSION").value, "000000000000002a");
  // Removed is a result of its own: the command records that the variable is to be taken out,
  // which a plain lookup for a value would not show.
  EXPECT_EQ(value("MARLINTH_SHELL_ENV").kind, EnvLookup::Kind::Removed);
}

TEST(CommandLine, WorkingFolderExpandsTildeAndFallsBackHome) {
  TempDir home;
  // Only this folder is created, so "~/missing" has nothing to find and falls back to the home
  // folder.
  std::filesystem::create_directories(home.path() / "sub");
  std::string h = home.path().string();
  struct Case {
    std::optional<std::string> cwd;
    std::optional<std::string> home;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, h, h},
      {"~", h, h},
      {"~/", h, h},
      {"~/sub", h, h + "/sub"},
      {h + "/sub", h, h + "/sub"},
      {"~/missing", h, h},
      {"/no/such/folder", h, h},
      {"~other", h, h},
      {"/", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(working_folder(c.cwd, c.home), c.expected) << c.cwd.value_or("(none)");
}

TEST(CommandLine, MarksRenderAsDebugText) {
  using namespace core;
  struct Case {
    Mark mark;
    std::string_view text;
  };
  // Only three fields are set; the others must still appear in the text, as None.
  Report report;
  report.state = ProgramState::Working;
  report.progress = 40;
  // Quotes inside the title check that they are escaped within the quoted string.
  report.title = "a \"b\"";
  const Case cases[] = {
      {mark::Prompt{prompt_kind::CommandFinished{0}, {}},
       "Prompt { kind: CommandFinished { exit_code: Some(0) }, params: [] }"},
      {mark::Prompt{prompt_kind::PromptStart{}, {"k=i", "x\\y"}},
       R"(Prompt { kind: PromptStart, params: ["k=i", "x\\y"] })"},
      {mark::Prompt{prompt_kind::Other{U'Z'}, {}}, "Prompt { kind: Other('Z'), params: [] }"},
      {mark::WorkingDirectory{"file://h/tmp"}, R"(WorkingDirectory("file://h/tmp"))"},
      {mark::Notification{9, "hi\n"}, R"(Notification { osc: 9, payload: "hi\n" })"},
      {mark::ProgramStatus{report},
       R"(ProgramStatus(Report { state: Some(Working), id: None, kind: None, progress: Some(40), app: None, title: Some("a \"b\""), message: None }))"},
      {mark::Reset{}, "Reset"},
  };
  for (const auto& c : cases) EXPECT_EQ(mark_debug_text(c.mark), c.text);
  // Line and column are printed as stored, with no shift in counting, and the line brings its own
  // newline.
  EXPECT_EQ(placed_mark_line({mark::Reset{}, 12, 3, false}), "mark: line 12 col 3: Reset\n");
}

// The whole program: exit status, and exactly what reaches each stream.
TEST(CommandLine, ProgramReportsErrorsWithStatusOne) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Builds the two-level report: the failing step, a blank line, then the cause indented by four
  // spaces.
  auto caused = [](std::string top, std::string cause) {
    return "Error: " + top + "\n\nCaused by:\n    " + cause + "\n";
  };
  // Several cases also lack --id, yet report the bad value, so the id is checked for last. In
  // "--term --id" the second word is taken as the value, which leaves the id missing. Help and
  // version succeed even with extra arguments.
  const Case cases[] = {
      // The usage text ends its own last line; the report then ends the message.
      {{}, 1, "Error: no command given\n\n" + usage() + "\n"},
      {{"help"}, 1, "Error: unknown command help\n\n" + usage() + "\n"},
      {{"serve", "--rows", "-3"}, 1, caused("--rows", "invalid digit found in string")},
      {{"serve", "--cols", "70000"}, 1, caused("--cols", "number too large to fit in target type")},
      {{"serve", "--rows", "0"}, 1, "Error: --rows and --cols must be at least 1\n"},
      {{"serve", "--id", "1234567890abcdef0"},
       1,
       caused("--id takes 16 hex digits", "number too large to fit in target type")},
      {{"serve", "--id", "1", "--cell", "9x18x2"},
       1,
       caused("--cell", "invalid digit found in string")},
      {{"serve", "--cell", "9X18"}, 1, "Error: --cell takes WxH\n"},
      {{"serve", "--env", "=x"}, 1, "Error: --env takes NAME=VALUE, not =x\n"},
      {{"serve", "--env", "PATH"}, 1, "Error: --env takes NAME=VALUE, not PATH\n"},
      {{"serve", "--term", "--id"}, 1, "Error: serve needs --id\n"},
      {{"serve", "--id", "1", "--"}, 1, "Error: -- needs a program\n"},
      {{"serve", "--cmd-clink", "on"}, 1, "Error: --cmd-clink takes auto, inject or off, not on\n"},
      {{"dump", "--rows"}, 1, "Error: --rows needs a value\n"},
      {{"dump", "bogus"}, 1, "Error: unknown option bogus\n\n" + usage() + "\n"},
      {{"dump", "--idle-ms", ""}, 1, caused("--idle-ms", "cannot parse integer from empty string")},
      {{"dump", "--timeout-ms", "1", "--cols", "0"},
       1,
       "Error: --rows and --cols must be at least 1\n"},
      {{"-h", "more"}, 0, ""},
      {{"--version", "more"}, 0, ""},
  };
  TempDir home;
  for (const auto& c : cases) {
    std::string shown = c.args.empty() ? "(nothing)" : c.args.front();
    for (size_t i = 1; i < c.args.size(); ++i) shown += " " + c.args[i];
    auto result = testing::run_session_host(c.args, home.path());
    EXPECT_EQ(result.status, c.status) << shown;
    EXPECT_EQ(result.err, c.err) << shown;
    // Successful runs print to standard output, so it must be empty only on failure; what they
    // print is checked after the loop.
    if (c.status == 1) {
      EXPECT_EQ(result.out, "") << shown;
    }
  }
  EXPECT_EQ(testing::run_session_host({"--help"}, home.path()).out, usage());
  EXPECT_TRUE(
      testing::run_session_host({"--version"}, home.path()).out.starts_with("marlinth-session "));
}

TEST(CommandLine, ServeThatCannotStartItsProgramSaysSoOnOneLine) {
  TempDir home;
  auto result = testing::run_session_host({"serve", "--id", "00ab", "--", "/nonexistent/program"},
                                          home.path());
  EXPECT_EQ(result.status, 1);
  // Stops the test here on empty output. Otherwise the next check would pass, because a failed
  // find and a size of zero minus one are the same value.
  ASSERT_TRUE(result.out.starts_with("error: starting /nonexistent/program: ")) << result.out;
  // The first newline is also the last character, so the output is exactly one complete line.
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1);
  EXPECT_TRUE(result.err.starts_with("Error: starting /nonexistent/program\n\nCaused by:"))
      << result.err;
  // The endpoint was bound before the start and is gone again.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path() / "run"))
    EXPECT_NE(entry.path().extension(), ".sock") << entry.path();
}

}  // namespace
}  // namespace marlinth::session
