// `marlinth-session dump` with real shells in real ptys, each in a private
// HOME so no rc file of the machine leaks in.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_support.hpp"
#include "support/text_files.hpp"

namespace marlinth::session {
namespace {

using testing::TempDir;

using test_support::lines_of;

bool has_line(const std::string& screen, std::string_view wanted) {
  for (const auto& line : lines_of(screen))
    if (line == wanted) return true;
  return false;
}

bool has_line_ending(const std::string& screen, std::string_view wanted) {
  for (const auto& line : lines_of(screen))
    if (line.ends_with(wanted)) return true;
  return false;
}

std::filesystem::path write_script(const std::filesystem::path& folder, std::string_view name,
                                   std::string_view body) {
  auto path = folder / name;
  std::ofstream(path) << "#!/bin/bash\n" << body;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// Generous per step: the shells start slowly under sanitizers on a busy
// machine, and fish there can be silent for over a second before its prompt.
const std::vector<std::string> kPatientWaits = {"--idle-ms", "2000", "--timeout-ms", "30000"};

std::vector<std::string> dump_args(std::vector<std::string> args) {
  std::vector<std::string> all = {"dump"};
  all.insert(all.end(), args.begin(), args.end());
  all.insert(all.end(), kPatientWaits.begin(), kPatientWaits.end());
  return all;
}

class DumpShells : public ::testing::TestWithParam<std::string> {};

TEST_P(DumpShells, ShowsTheCommandAndItsOutput) {
  const std::string& shell = GetParam();
  if (!std::filesystem::exists(shell)) GTEST_SKIP() << shell << " is not installed";
  TempDir home;
  auto result = testing::run_session_host(
      dump_args({"--shell", shell, "--input", "echo hello", "--cols", "60"}), home.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has_line_ending(result.out, "echo hello")) << result.out;
  EXPECT_TRUE(has_line(result.out, "hello")) << result.out;
  EXPECT_TRUE(result.out.ends_with("\n"));
}

INSTANTIATE_TEST_SUITE_P(Shells, DumpShells,
                         ::testing::Values("/bin/bash", "/usr/bin/zsh", "/usr/bin/fish"),
                         [](const auto& info) {
                           return std::filesystem::path(info.param).filename().string();
                         });

TEST(Dump, ProgramSeesTheSizeGiven) {
  TempDir home;
  auto result = testing::run_session_host(
      dump_args({"--shell", "/bin/bash", "--rows", "13", "--cols", "57", "--input", "stty size"}),
      home.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(has_line(result.out, "13 57")) << result.out;
  EXPECT_LE(lines_of(result.out).size(), 13u);
}

// The program can only print its last line once everything before it has
// been read, since a full pty blocks it. The wait ends when the program
// does: on a loaded machine its start alone can outlast the usual quiet.
TEST(Dump, FloodOfFiftyMegabytesIsReadToTheEnd) {
  TempDir home;
  auto flood = write_script(home.path(), "flood",
                            "head -c 50000000 /dev/zero | tr '\\0' x\necho\necho END-OF-FLOOD\n");
  auto result =
      testing::run_session_host({"dump", "--shell", flood.string(), "--rows", "4", "--cols", "40",
                                 "--idle-ms", "600000", "--timeout-ms", "600000"},
                                home.path());
  ASSERT_EQ(result.status, 0) << result.err;
  auto lines = lines_of(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "END-OF-FLOOD");
  EXPECT_EQ(lines.front(), std::string(40, 'x'));
}

// A program that prints nothing and never ends: each wait ends after the
// idle time, the screen is still printed, and the program does not outlive
// the command.
TEST(Dump, SilentProgramStillPrintsAndIsEnded) {
  TempDir home;
  auto pid_file = home.path() / "pid";
  auto silent = write_script(home.path(), "silent",
                             "echo $$ > " + pid_file.string() + "\nstty -echo\nexec sleep 600\n");
  auto result = testing::run_session_host(
      dump_args({"--shell", silent.string(), "--input", "typed", "--marks"}), home.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  std::ifstream in(pid_file);
  pid_t pid = 0;
  ASSERT_TRUE(in >> pid);
  // Our child was reaped before dump returned: no process, not even a zombie.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST(Dump, ShellIntegrationMarksArePrinted) {
  TempDir home;
  auto marked =
      write_script(home.path(), "marked",
                   "printf '\\033]133;A\\007$ \\033]133;B\\007'\nread line\n"
                   "printf '\\033]133;C\\007out\\r\\n\\033]133;D;0\\007'\nexec sleep 600\n");
  auto result = testing::run_session_host(
      dump_args({"--shell", marked.string(), "--input", "run", "--marks"}), home.path());
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("$ run\nout\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("mark: line 0 col 0: Prompt { kind: PromptStart, params: [] }\n"
                            "mark: line 0 col 2: Prompt { kind: CommandStart, params: [] }\n"
                            "mark: line 1 col 0: Prompt { kind: OutputStart, params: [] }\n"
                            "mark: line 2 col 0: Prompt { kind: CommandFinished { exit_code: "
                            "Some(0) }, params: [] }\n"),
            std::string::npos)
      << result.out;
}

TEST(Dump, StartFailureIsReported) {
  TempDir home;
  auto result = testing::run_session_host({"dump", "--shell", (home.path() / "missing").string()},
                                          home.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.err.starts_with("Error: starting the shell\n\nCaused by:\n")) << result.err;
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace marlinth::session
