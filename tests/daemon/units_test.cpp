// The coordinator's pure pieces: command line, idle limit, failure report,
// the session host's command line and first line, where the host program is,
// and how saved state is kept.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "daemon/command_line.hpp"
#include "daemon/daemon_error.hpp"
#include "daemon/session_host_path.hpp"
#include "daemon/session_hosts.hpp"
#include "daemon/stored_state.hpp"

namespace marlinth::daemon {
namespace {

// The first word is compared whole and with its case, and the words after it play no part in the
// choice. No words at all means a normal run.
TEST(CommandLine, OnlyTheFirstWholeWordCounts) {
  struct Case {
    std::vector<std::string_view> args;
    Action action;
  };
  // `--help` followed by `--version` gives Help because the second word is not looked at.
  // `--versions` guards against matching by prefix, and `--HELP` against ignoring case.
  const std::vector<Case> cases = {
      {{}, Action::Run},
      {{"-h"}, Action::Help},
      {{"--help", "--version"}, Action::Help},
      {{"--version"}, Action::Version},
      {{"bridge", "extra"}, Action::Bridge},
      {{"-x"}, Action::Unknown},
      {{"--HELP"}, Action::Unknown},
      {{"--versions"}, Action::Unknown},
  };
  for (const auto& c : cases) {
    // The failure message tests for an empty list first, since front() on an empty vector is
    // undefined.
    EXPECT_EQ(parse_command_line(c.args).action, c.action)
        << (c.args.empty() ? "(none)" : c.args.front());
  }
  EXPECT_EQ(parse_command_line(std::vector<std::string_view>{"-x"}).word, "-x");
}

TEST(CommandLine, UsageIsElevenLines) {
  std::string_view usage = usage_text();
  // This counts line feeds, so adding or dropping a line of the usage text means changing the
  // number here too.
  EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 11);
  EXPECT_TRUE(usage.starts_with("Usage: marlinthd\n       marlinthd bridge\n\n"));
}

// A bad value gives the default of 60 seconds instead of an error. Zero is a valid limit and must
// not be mistaken for an unset one.
TEST(IdleLimit, ReadsWholeSecondsAndFallsBackTo60) {
  struct Case {
    std::optional<std::string_view> value;
    int64_t seconds;
  };
  // One leading plus is accepted if digits follow. A minus, a space, a unit or a hex prefix spoils
  // the whole value, so "30s" gives 60, not 30. 18446744073709551616 is 2^64, one more than an
  // unsigned 64-bit number holds, and must fall back rather than wrap to 0.
  const std::vector<Case> cases = {
      {std::nullopt, 60}, {"30", 30},  {"+30", 30}, {"0", 0},  {"-5", 60},
      {" 30", 60},        {"30s", 60}, {"", 60},    {"+", 60}, {"18446744073709551616", 60},
      {"0x10", 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(idle_limit_from(c.value).count(), c.seconds) << c.value.value_or("(unset)");
  }
  // The largest u64 is valid; it only has to stay far beyond any lifetime.
  EXPECT_GT(idle_limit_from("18446744073709551615").count(), int64_t{1} << 32);
  EXPECT_EQ(idle_limit_text(std::chrono::seconds(60)), "60s");
  // Zero is written in nanoseconds, and the idle-exit test in startup_test.cpp looks for this same
  // "0ns" in the log.
  EXPECT_EQ(idle_limit_text(std::chrono::seconds(0)), "0ns");
}

// The order of the two replacements matters. Were line feeds escaped first, the backslash added
// for each would then be doubled, and a real line feed would come out just like a backslash
// followed by n.
TEST(ShellEnv, EscapesBackslashesThenLineFeeds) {
  EXPECT_EQ(encode_shell_env({}), "");
  // Entries are joined by a real line feed with none after the last, which is why a line feed
  // inside a value has to be escaped.
  EXPECT_EQ(encode_shell_env({{"A", "x\\y"}, {"B", "1\n2"}}), "A=x\\\\y\nB=1\\n2");
  // A backslash before n must not read back as a line feed.
  EXPECT_EQ(encode_shell_env({{"C", "\\n"}}), "C=\\\\n");
}

// Whole vectors are compared, so an option added, dropped or moved in host_arguments fails here
// even if the host would accept it.
TEST(HostArguments, FollowTheFixedOrder) {
  const ipc::SessionId id{0xabc};
  // No program is named, so the lone argument "-l" is left out along with the "--" separator. The
  // size and the clink mode are passed even when the other options are empty.
  HostArgs plain{ipc::LaunchSpec{std::nullopt, {"-l"}, std::nullopt},
                 base::TermSize{24, 80, 9, 18},
                 {},
                 {},
                 {}};
  EXPECT_EQ(host_arguments(id, plain),
            (std::vector<std::string>{"serve", "--id", "0000000000000abc", "--rows", "24", "--cols",
                                      "80", "--cell", "9x18", "--cmd-clink", "auto"}));

  // The four size numbers differ so that a swap shows: 1 row, 2 columns, a 3x4 cell. The variable
  // A=b is set here but is expected nowhere in the arguments.
  HostArgs full{ipc::LaunchSpec{"/usr/bin/top", {"-d", "1"}, "/tmp"}, base::TermSize{1, 2, 3, 4},
                ipc::TermOptions{true, "xterm-256color"},
                ipc::ShellOptions{"bash", {{"A", "b"}}, "echo hi", ipc::CmdClink::Off}, "laptop"};
  // The program and its arguments come last, behind "--", which keeps the program's own "-d" apart
  // from the host's options.
  EXPECT_EQ(host_arguments(id, full), (std::vector<std::string>{"serve",
                                                                "--id",
                                                                "0000000000000abc",
                                                                "--rows",
                                                                "1",
                                                                "--cols",
                                                                "2",
                                                                "--cell",
                                                                "3x4",
                                                                "--cwd",
                                                                "/tmp",
                                                                "--shell-integration",
                                                                "--term",
                                                                "xterm-256color",
                                                                "--shell-id",
                                                                "bash",
                                                                "--init",
                                                                "echo hi",
                                                                "--cmd-clink",
                                                                "off",
                                                                "--from",
                                                                "laptop",
                                                                "--",
                                                                "/usr/bin/top",
                                                                "-d",
                                                                "1"}));
  // The label is the program's path without its arguments. With no program it is a fixed text,
  // even though the plain case does carry an argument.
  EXPECT_EQ(session_label(full), "/usr/bin/top");
  EXPECT_EQ(session_label(plain), "default shell");
}

// The line is trimmed at both ends, then compared with "ready" exactly. Anything else is a
// failure, whose text loses a leading "error: " if it has one.
TEST(HostFirstLine, ReadyOrTheFailureText) {
  struct Case {
    std::string line;
    std::optional<std::string> failure;  // none: ready
  };
  // Trimming covers the no-break space U+00A0 as well as ASCII blanks. "error:no pty" has no space
  // after the colon, so the prefix does not match and the text stays whole. A line with nothing
  // left after trimming counts as a host that ended early.
  const std::vector<Case> cases = {
      {"ready\n", std::nullopt},
      {"ready\r\n", std::nullopt},
      {"  ready \t\n", std::nullopt},
      {"ready\u00a0\n", std::nullopt},
      {"Ready\n", "Ready"},
      {"error: no pty\n", "no pty"},
      {"error:no pty\n", "error:no pty"},
      {"error: \n", "error:"},  // trimmed first, so no "error: " is left
      {"", "the session host exited without starting"},
      {"   \n", "the session host exited without starting"},
  };
  for (const auto& c : cases) {
    auto judged = judge_first_line(c.line);
    if (c.failure) {
      // This has to be an ASSERT: error() may be read only when there is no value.
      ASSERT_FALSE(judged) << c.line;
      EXPECT_EQ(judged.error().chain(), *c.failure);
    } else {
      EXPECT_TRUE(judged) << c.line;
    }
  }
}

// Gives each test a fresh directory of its own, so bundle layouts built by one test cannot affect
// another's lookup.
class HostPath : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so it needs a writable string and not
    // a literal.
    std::string pattern = "/tmp/mrn-dp-XXXXXX";
    root_ = ::mkdtemp(pattern.data());
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  void touch(const std::filesystem::path& path) {
    // An ofstream does not create missing folders, so the parents are made first.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  std::filesystem::path root_;
};

// No file is created for this case: the lookup names the path beside the program without needing a
// host to be there.
TEST_F(HostPath, BesideTheProgram) {
  auto found = find_session_host("/opt/marlinth/bin/marlinthd");
  EXPECT_EQ(found.path, "/opt/marlinth/bin/marlinth-session");
  EXPECT_FALSE(found.in_bundle);
}

// B is created before A, so taking the first one made would fail. 0.app sorts ahead of both but
// holds no host, and must be passed over.
TEST_F(HostPath, FirstHelperBundleByPath) {
  const auto contents = root_ / "Marlinth.app/Contents";
  touch(contents / "MacOS/marlinthd");
  touch(contents / "Helpers/B.app/Contents/MacOS/marlinth-session");
  touch(contents / "Helpers/A.app/Contents/MacOS/marlinth-session");
  std::filesystem::create_directories(contents / "Helpers/0.app");  // no host inside
  auto found = find_session_host(contents / "MacOS/marlinthd");
  EXPECT_EQ(found.path, contents / "Helpers/A.app/Contents/MacOS/marlinth-session");
  EXPECT_TRUE(found.in_bundle);
}

// in_bundle tells whether the host was found in a helper bundle, so it is false here although the
// path lies inside an app folder.
TEST_F(HostPath, EmptyHelpersFallsBackBesideTheProgram) {
  const auto contents = root_ / "Marlinth.app/Contents";
  std::filesystem::create_directories(contents / "Helpers");
  auto found = find_session_host(contents / "MacOS/marlinthd");
  EXPECT_EQ(found.path, contents / "MacOS/marlinth-session");
  EXPECT_FALSE(found.in_bundle);
}

// The flag beside the value records whether that value is on disk. A save is skipped only when the
// value is equal and the flag is set, so a failed write gets another try.
TEST(StoredState, AFailedWriteIsWrittenAgainByTheNextSave) {
  StoredState<int> stored{1, true};
  std::vector<int> writes;
  bool disk_full = true;
  WriteState<int> write = [&](const std::filesystem::path&, const int& value) -> base::Status {
    // Recorded before the failure is returned, so `writes` counts attempts and not successes.
    writes.push_back(value);
    if (disk_full) return std::unexpected(base::os_error(ENOSPC));
    return {};
  };
  auto equal = [](int a, int b) { return a == b; };
  const std::optional<std::filesystem::path> path = "/state/layout.toml";

  EXPECT_TRUE(save_state(stored, 1, equal, path, write));  // unchanged: no write
  EXPECT_TRUE(writes.empty());

  auto failed = save_state(stored, 2, equal, path, write);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().chain(), "No space left on device (os error 28)");
  EXPECT_EQ(stored.value, 2);  // still what reads return

  disk_full = false;
  EXPECT_TRUE(save_state(stored, 2, equal, path, write));  // same value, but not on disk yet
  // The first 2 is the attempt that failed, the second the retry.
  EXPECT_EQ(writes, (std::vector<int>{2, 2}));
  EXPECT_TRUE(save_state(stored, 2, equal, path, write));  // now on disk: skipped
  EXPECT_EQ(writes.size(), 2u);

  // Without a path there is nowhere to write: the save succeeds, the value changes from 0 to 5,
  // and the write function is not called.
  StoredState<int> memory_only{0, true};
  EXPECT_TRUE(save_state(memory_only, 5, equal, std::nullopt, write));
  EXPECT_EQ(memory_only.value, 5);
  EXPECT_EQ(writes.size(), 2u);
}

}  // namespace
}  // namespace marlinth::daemon
