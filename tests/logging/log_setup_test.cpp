/*
 * Runs the logging setup in forked child processes and checks what each left in its log folder or
 * wrote to standard error. `in_child` gives the child a clean environment plus the case's
 * variables, runs the body, reads the child's standard error to its end and then waits for it. The
 * fixture makes a temporary folder for each test; the child learns of it through MARLINTH_LOG_DIR,
 * and the parent reads the files once the child has ended. A body calls `setup_logging` before it
 * logs. A failed expectation in the child would not reach the parent, so a body reports failure by
 * its exit status.
 */
#include "logging/log_setup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "logging/log_file.hpp"
#include "support/text_files.hpp"

namespace marlinth::logging {
namespace {

namespace fs = std::filesystem;

// Logging is set up once per process, so each case runs in a child of its own.
// Returns what the child wrote to standard error; `child` receives its pid.
template <typename Body>
std::string in_child(const std::vector<std::pair<const char*, const char*>>& env, Body body,
                     pid_t* child = nullptr) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  pid_t pid = ::fork();
  // Both processes run this line, but the child stores its 0 in its own copy of the memory, so the
  // caller sees the real pid.
  if (child != nullptr) *child = pid;
  if (pid == 0) {
    ::dup2(pipe_fds[1], 2);
    ::unsetenv("MARLINTH_LOG");
    ::unsetenv("MARLINTH_LOG_DIR");
    for (auto [name, value] : env) ::setenv(name, value, 1);
    // The child then leaves through `_exit`, so it never returns into the copied test run, and its
    // copy of the fixture doesn't delete the folder the parent is about to read.
    body();
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string err;
  char buf[4096];
  // Reading ends only when no process holds the write end, which is why the parent closed its own
  // copy first. It also comes before `waitpid`: a child that filled the pipe would otherwise block
  // while the parent waited for it.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) err.append(buf, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return err;
}

using test_support::read_file;

class LogSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    // `mkdtemp` writes the final name into this array, so it can't be a string constant. The
    // folder it makes is open to its owner only, which matters because a log folder others can
    // write to is refused.
    char tmpl[] = "/tmp/marlinth-log-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// The target has two parts, so that `FilterDirectives` can match it by its first part, by the
// whole of it, or by a mere piece of a part.
void log_three_levels() {
  auto log = logger("marlinth_session::server");
  log->debug("debug line");
  log->info("info line");
  log->warn("warn line");
}

TEST_F(LogSetup, FirstWarningCreatesFolderChainPrivately) {
  fs::path folder = dir_ / "a" / "b";
  in_child({{"MARLINTH_LOG_DIR", folder.c_str()}}, [] {
    setup_logging("session", std::nullopt);
    log_three_levels();
  });
  std::string text = read_file(folder / "session.log");
  EXPECT_NE(text.find("warn line"), std::string::npos);
  // Without MARLINTH_LOG only warnings and errors are written.
  EXPECT_EQ(text.find("info line"), std::string::npos);
  EXPECT_EQ(text.front(), '[');
  // The bracket closes the process ID, and "20" begins the year of the time stamp.
  EXPECT_NE(text.find("] 20"), std::string::npos);
  EXPECT_NE(text.find("marlinth_session::server: warn line\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat((folder / "session.log").c_str(), &st), 0);
  // The mask leaves the permission bits alone; `st_mode` holds the file type as well.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LogSetup, NothingLoggedCreatesNothing) {
  in_child({{"MARLINTH_LOG_DIR", (dir_ / "x").c_str()}}, [] {
    setup_logging("session", std::nullopt);
    // The default level drops this line, and the file is made only by the first line that passes
    // the filter.
    logger("t")->info("filtered out");
  });
  // The crash handler that setup installs makes its folder only for a report.
  EXPECT_FALSE(fs::exists(dir_ / "x" / "session.log"));
  EXPECT_FALSE(fs::exists(dir_ / "x" / "crashes"));
}

TEST_F(LogSetup, FilterDirectives) {
  struct Case {
    const char* filter;
    bool debug, info, warn;
  };
  // A filter that can't be parsed falls back to the default, warnings and up. A directive covers
  // its target and those below it, so `marlinth_session` covers `marlinth_session::server`, but
  // `marlinth_sess` doesn't, as it ends inside a part. A directive for a target outweighs the
  // general level: "error,marlinth_session::server=debug" lets all three lines through.
  for (auto c :
       std::initializer_list<Case>{{"debug", true, true, true},
                                   {"not a filter!", false, false, true},
                                   {"marlinth_session=info", false, true, true},
                                   {"error,marlinth_session::server=debug", true, true, true},
                                   {"marlinth_sess=debug", false, false, true},
                                   {"error", false, false, false}}) {
    // Lines are appended to a file already there, so one left by the case before would spoil this
    // one.
    fs::remove_all(dir_ / "session.log");
    in_child({{"MARLINTH_LOG_DIR", dir_.c_str()}, {"MARLINTH_LOG", c.filter}}, [] {
      setup_logging("session", std::nullopt);
      log_three_levels();
    });
    // With "error" no line passes and no file is made, which counts here as empty text.
    std::string text = fs::exists(dir_ / "session.log") ? read_file(dir_ / "session.log") : "";
    EXPECT_EQ(text.find("debug line") != std::string::npos, c.debug) << c.filter;
    EXPECT_EQ(text.find("info line") != std::string::npos, c.info) << c.filter;
    EXPECT_EQ(text.find("warn line") != std::string::npos, c.warn) << c.filter;
  }
}

TEST_F(LogSetup, DebugLineCarriesProcessIdAndTarget) {
  pid_t child = 0;
  in_child(
      {{"MARLINTH_LOG_DIR", dir_.c_str()}, {"MARLINTH_LOG", "debug"}},
      [] {
        setup_logging("marlinthd", std::nullopt);
        logger("marlinthd::layout")->debug("layout read");
      },
      &child);
  std::string text = read_file(dir_ / "marlinthd.log");
  const std::string prefix = fmt::format("[{}] ", child);
  // This and the size check below stop the test early, since `substr` throws when asked to start
  // past the end.
  ASSERT_TRUE(text.starts_with(prefix)) << text;
  // Then a UTC time stamp, "2026-10-21T09:14:02.123456Z".
  std::string_view stamp = std::string_view(text).substr(prefix.size());
  ASSERT_GT(stamp.size(), 20u) << text;
  EXPECT_EQ(stamp.substr(4, 1), "-") << text;
  EXPECT_EQ(stamp.substr(10, 1), "T") << text;
  EXPECT_TRUE(text.ends_with("Z debug marlinthd::layout: layout read\n")) << text;
  // Even at the debug level, setup adds no line of its own.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST_F(LogSetup, InstanceNamesTheFile) {
  struct Case {
    std::string_view instance;
    const char* file;
  };
  // A name that is not a valid instance name ("", "../x") is never put into a
  // file name: the file is the one without an instance.
  for (auto [instance, file] : std::initializer_list<Case>{
           {"work", "session-work.log"}, {"", "session.log"}, {"../x", "session.log"}}) {
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    in_child({{"MARLINTH_LOG_DIR", dir_.c_str()}}, [instance] {
      std::optional<fs::path> path = setup_logging("session", instance);
      logger("t")->error("x");
      // The check follows the log call because the file isn't there before it. Exit status 1 makes
      // `in_child` fail the test.
      if (!path || !fs::exists(*path)) ::_exit(1);
    });
    std::vector<std::string> logs;
    // Only regular files count, so a subfolder would not disturb the comparison.
    for (const auto& entry : fs::directory_iterator(dir_))
      if (entry.is_regular_file()) logs.push_back(entry.path().filename().string());
    EXPECT_EQ(logs, std::vector<std::string>{file}) << instance;
  }
}

TEST_F(LogSetup, RotatesOnlyPastFiveMebibytes) {
  auto write_size = [](const fs::path& p, uintmax_t size) {
    std::ofstream(p, std::ios::binary) << std::string(size, 'x');
  };
  auto run = [&] {
    in_child({{"MARLINTH_LOG_DIR", dir_.c_str()}}, [] {
      setup_logging("session", std::nullopt);
      logger("t")->warn("new line");
    });
  };
  // A file of exactly the limit is still appended to, and so ends up larger than the limit.
  write_size(dir_ / "session.log", kLogRotateBytes);
  run();
  EXPECT_GT(fs::file_size(dir_ / "session.log"), kLogRotateBytes);
  EXPECT_FALSE(fs::exists(dir_ / "session.log.old"));

  // One byte more and the file is set aside before the new line is written, replacing the 3-byte
  // file that had the old name.
  write_size(dir_ / "session.log", kLogRotateBytes + 1);
  write_size(dir_ / "session.log.old", 3);
  run();
  EXPECT_EQ(fs::file_size(dir_ / "session.log.old"), kLogRotateBytes + 1);
  std::string fresh = read_file(dir_ / "session.log");
  EXPECT_NE(fresh.find("new line"), std::string::npos);
  EXPECT_LT(fresh.size(), 1000u);
}

TEST_F(LogSetup, UnopenableFolderSaysSoOnce) {
  std::ofstream(dir_ / "file") << "x";
  // A regular file stands where a parent folder is needed, so making the folder fails with error
  // 20.
  fs::path folder = dir_ / "file" / "sub";
  std::string err = in_child({{"MARLINTH_LOG_DIR", folder.c_str()}}, [] {
    setup_logging("session", std::nullopt);
    logger("t")->warn("one");
    logger("t")->warn("two");
  });
  EXPECT_EQ(err, "can't open the log file " + (folder / "session.log").string() +
                     ": Not a directory (os error 20)\n");
}

TEST_F(LogSetup, ConcurrentLinesStayWhole) {
  in_child({{"MARLINTH_LOG_DIR", dir_.c_str()}}, [] {
    setup_logging("session", std::nullopt);
    auto body = [](char c) {
      // Each line ends in 300 copies of one letter, so a line mixed from both threads would show
      // in its last 300 characters. Two threads with 200 lines each make the 400 counted below.
      for (int i = 0; i < 200; ++i) logger("t")->warn("{}", std::string(300, c));
    };
    std::thread a(body, 'a'), b(body, 'b');
    a.join();
    b.join();
  });
  std::istringstream lines(read_file(dir_ / "session.log"));
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line.front(), '[');
    std::string tail = line.substr(line.size() - 300);
    EXPECT_TRUE(tail == std::string(300, 'a') || tail == std::string(300, 'b'));
  }
  EXPECT_EQ(count, 400);
}

// A process that runs for days checks the size as it writes, not only when
// it opens the file.
TEST_F(LogSetup, RotatesAsLinesAreWritten) {
  // The file starts 10 bytes short of the limit. The first line crosses it and stays whole in that
  // file; the second finds the file too large and begins a new one.
  std::ofstream(dir_ / "session.log", std::ios::binary) << std::string(kLogRotateBytes - 10, 'x');
  in_child({{"MARLINTH_LOG_DIR", dir_.c_str()}}, [] {
    setup_logging("session", std::nullopt);
    logger("t")->warn("crosses the size");
    logger("t")->warn("in a new file");
  });
  const std::string old = read_file(dir_ / "session.log.old");
  EXPECT_GT(old.size(), kLogRotateBytes);
  EXPECT_NE(old.find("crosses the size"), std::string::npos);
  EXPECT_EQ(old.find("in a new file"), std::string::npos);
  const std::string fresh = read_file(dir_ / "session.log");
  EXPECT_NE(fresh.find("in a new file"), std::string::npos);
  EXPECT_LT(fresh.size(), 1000u);
}

// Several processes share the file; one that still holds the file another
// set aside moves to the new one instead of growing the old one.
TEST_F(LogSetup, FollowsARotationByAnotherProcess) {
  in_child({{"MARLINTH_LOG_DIR", dir_.c_str()}}, [dir = dir_] {
    setup_logging("session", std::nullopt);
    logger("t")->warn("before");
    // What another process sharing the file does: it writes past the size
    // and sets the file aside.
    std::ofstream(dir / "session.log", std::ios::binary | std::ios::app)
        << std::string(kLogRotateBytes, 'x');
    // A rename doesn't affect a file already open: the logger's descriptor now leads to
    // `session.log.old`. The next line reaches the new file only if the logger notices that the
    // name no longer means the file it holds.
    fs::rename(dir / "session.log", dir / "session.log.old");
    logger("t")->warn("after");
  });
  EXPECT_EQ(read_file(dir_ / "session.log.old").find("after"), std::string::npos);
  EXPECT_NE(read_file(dir_ / "session.log").find("after"), std::string::npos);
}

// A log folder that could not be made at first (a full disk, a folder in the
// way) is tried again on later lines instead of never.
TEST_F(LogSetup, AFailedOpenIsTriedAgainLater) {
  std::ofstream(dir_ / "blocked") << "x";
  const fs::path folder = dir_ / "blocked" / "logs";
  const std::string err = in_child({{"MARLINTH_LOG_DIR", folder.c_str()}}, [dir = dir_, folder] {
    setup_logging("session", std::nullopt);
    logger("t")->warn("lost");
    fs::remove(dir / "blocked");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Not every line need cause a new attempt, so the loop keeps logging until the file appears or
    // 30 seconds have passed.
    while (!fs::exists(folder / "session.log")) {
      if (std::chrono::steady_clock::now() > deadline) ::_exit(1);
      logger("t")->warn("kept");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // The failure is reported once, however many attempts fail.
  EXPECT_EQ(err, "can't open the log file " + (folder / "session.log").string() +
                     ": Not a directory (os error 20)\n");
  EXPECT_NE(read_file(folder / "session.log").find("kept"), std::string::npos);
}

// Anyone who can plant a link in the log folder could make the program
// append to a file of their choosing: such a file is never written.
TEST_F(LogSetup, FilesOthersCouldRedirectAreNotWritten) {
  const fs::path target = dir_ / "target";
  struct Case {
    const char* name;
    // False when it can't be arranged here (only root can give a file away).
    std::function<bool(const fs::path& folder)> arrange;
    std::string reason;
  };
  const Case cases[] = {
      {"symbolic link",
       [&](const fs::path& folder) {
         fs::create_symlink(target, folder / "session.log");
         return true;
       },
       "it is a symbolic link, which isn't followed"},
      {"folder others can write to",
       [](const fs::path& folder) {
         fs::permissions(folder, fs::perms::all);
         return true;
       },
       "other users can write to its folder"},
      {"pipe",
       [](const fs::path& folder) { return ::mkfifo((folder / "session.log").c_str(), 0600) == 0; },
       "it isn't a file of this user"},
      {"another user's file",
       [](const fs::path& folder) {
         // Giving a file to another user needs privileges. Without them `chown` fails, the
         // function returns false and the loop skips the case.
         std::ofstream(folder / "session.log") << "";
         return ::chown((folder / "session.log").c_str(), 65534, 65534) == 0;
       },
       "it isn't a file of this user"},
  };
  for (const Case& c : cases) {
    const fs::path folder = dir_ / "logs";
    fs::remove_all(folder);
    fs::create_directory(folder);
    // The mode of a new folder depends on the umask, and one that leaves the group write access
    // could bring up the folder's message in place of the expected one.
    fs::permissions(folder, fs::perms::owner_all);
    std::ofstream(target) << "";
    if (!c.arrange(folder)) continue;
    const std::string err = in_child({{"MARLINTH_LOG_DIR", folder.c_str()}}, [] {
      setup_logging("session", std::nullopt);
      logger("t")->warn("secret");
    });
    EXPECT_EQ(err, "can't open the log file " + (folder / "session.log").string() + ": " +
                       c.reason + "\n")
        << c.name;
    // In the link case, anything written through the link would show up here.
    EXPECT_EQ(fs::file_size(target), 0u) << c.name;
  }
}

TEST_F(LogSetup, ControlCharactersCannotForgeLines) {
  in_child({{"MARLINTH_LOG_DIR", dir_.c_str()}}, [] {
    setup_logging("session", std::nullopt);
    // Newline, carriage return, escape and delete come out as \x0a, \x0d, \x1b and \x7f, while the
    // tab stays as it is. The forged entry thus remains part of the one real line.
    logger("t")->warn("client is {}",
                      "evil\n[1] 2026-01-01T00:00:00Z warn t: forged\r\x1b[2J\x7f\tend");
  });
  const std::string text = read_file(dir_ / "session.log");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_TRUE(text.ends_with(
      "client is evil\\x0a[1] 2026-01-01T00:00:00Z warn t: forged\\x0d\\x1b[2J\\x7f\tend\n"))
      << text;
}

}  // namespace
}  // namespace marlinth::logging
