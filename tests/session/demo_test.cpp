// `marlinth-session demo`: the sample screen's bytes, and the program.

#include <gtest/gtest.h>

#include "run_support.hpp"
#include "session/demo.hpp"
#include "support/text_files.hpp"

namespace marlinth::session {
namespace {

// Each search string carries its escape bytes, so a match pins a row's text and its styling
// together. The offsets and counts catch a missing or extra cell that the single searches would
// miss.
TEST(Demo, SampleHasEveryRowInOrder) {
  std::string demo = demo_bytes();
  EXPECT_TRUE(demo.starts_with("\x1b]0;Marlinth rendering demo\x07\x1b[1mMarlinth\x1b[0m"));
  auto styles = demo.find("Styles:");
  auto colors = demo.find("Colors:");
  ASSERT_NE(styles, std::string::npos);
  // Without "Colors:", find gives npos and the difference cannot be 194, so this line covers that
  // case too.
  EXPECT_EQ(colors - styles, 194u);  // with its CR LF CR LF
  EXPECT_EQ(test_support::count_in(demo, "\x1b[48;5;"), 16u + 72 + 24);
  EXPECT_EQ(test_support::count_in(demo, "\x1b[48;2;"), 72u);
  EXPECT_NE(demo.find("RGB:     \x1b[48;2;255;0;0m \x1b[0m"), std::string::npos);
  // Two neighbours from the middle of the gradient, where red and blue cross: 130 and 125, then
  // 126 and 129, each pair adding up to 255.
  EXPECT_NE(demo.find("\x1b[48;2;130;251;125m \x1b[0m\x1b[48;2;126;252;129m"), std::string::npos);
  EXPECT_NE(demo.find("\x1b[48;2;0;0;255m \x1b[0m\r\n\r\nUnicode: caf\u00e9"), std::string::npos);
  EXPECT_NE(demo.find("e\u0301 a\u0308\r\n"), std::string::npos);
  // Clusters of several code points: a thumb with a skin tone, a heart with its emoji selector, a
  // flag from two regional indicators.
  EXPECT_NE(demo.find("\U0001f44d\U0001f3fd \u2764\ufe0f \U0001f1f8\U0001f1ea\r\n"),
            std::string::npos);
  EXPECT_TRUE(demo.ends_with("\x1b[34mmain\x1b[0m $ "));
}

TEST(Demo, ProgramWritesTheSampleAndWaits) {
  testing::TempDir home;
  std::string demo = demo_bytes();
  auto result = testing::run_session_host({"demo", "ignored"}, home.path(), demo.size());
  EXPECT_EQ(result.out, demo);
  EXPECT_EQ(result.status, -1);  // still running until the test ended it
}

TEST(Demo, ClosedOutputEndsWithStatusOne) {
  // The read end is closed before the spawn, and close-on-exec keeps the child from inheriting it,
  // so writes to its stdout find a pipe without a reader.
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = testing::session_program();
  std::string command = "demo";
  char* argv[] = {program.data(), command.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // An ordinary exit is required first: death by SIGPIPE would also end the program, but without
  // an exit status.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
}  // namespace marlinth::session
