// Fatal signals and uncaught exceptions, in children of this test program:
// each case runs it again with MARLINTH_CRASH_SCENARIO naming what to do,
// which it does before the tests start.

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "logging/crash_files.hpp"
#include "logging/crash_handler.hpp"
#include "logging/crash_test_support.hpp"
#include "logging/log_setup.hpp"
#include "logging/panic.hpp"
#include "logging/thread.hpp"

namespace marlinth::logging {
namespace {

using testing::files_in;
using testing::read_file;
using testing::TempDir;
namespace fs = std::filesystem;

// Volatile, so the compiler can't assume what the limit is and treat the recursion as endless. The
// limit is never reached: at 4 KiB or more a call, 8 MiB of stack is gone after about 2000 calls.
volatile int recursion_limit = INT_MAX;

// Uses up the stack. Being kept out of line and having a volatile array gives every call a real
// frame of its own.
[[gnu::noinline]] int recurse(volatile char* previous, int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (previous != nullptr) frame[1] = previous[0];
  if (depth >= recursion_limit) return frame[1];
  // The addition happens after the inner call returns, so this is not a tail call that could
  // become a loop reusing one frame.
  return recurse(frame, depth + 1) + frame[2];
}

// Must not return, or the child would go on to run the tests itself. An unknown scenario, or one
// that fails to end the program, reaches _exit(3), a code no test expects.
[[noreturn]] void run_scenario(std::string_view scenario) {
  // Comes before install_crash_handler on purpose: this scenario shows that setup_logging alone
  // installs the handler.
  if (scenario == "logged-panic") {
    setup_logging("session", std::nullopt);  // installs the crash handler last
    panic("lost the terminal");
  }
  install_crash_handler("session", std::nullopt);
  if (scenario == "thread-overflow") {
    start_thread("deep recursion worker", [] { recurse(nullptr, 0); }).join();
  } else if (scenario == "wait-for-kill") {
    // Tells the parent that the handler is in place. Standard output is a pipe here and so fully
    // buffered; without the flush the text would stay in the program during pause().
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    ::pause();
  } else if (scenario == "name-taken") {
    // Every name the report could take in the next minute is in use already.
    const char* folder = std::getenv("MARLINTH_LOG_DIR");
    const int64_t now = ::time(nullptr);
    fs::create_directories(fmt::format("{}/crashes", folder));
    // The file name holds the second and the process id. Taking 60 seconds in a row means the
    // report meets an existing file even if the clock moves on before the signal.
    for (int64_t second = now; second < now + 60; ++second)
      std::ofstream(fmt::format("{}/crashes/session-{}-{}.txt", folder, second, ::getpid()))
          << "earlier";
    ::raise(SIGTRAP);
    ::_exit(7);
  } else if (scenario == "two-signals") {
    ::raise(SIGTRAP);
    ::raise(SIGILL);
    ::_exit(7);
  } else if (scenario == "thread-exception") {
    start_thread("a thread with a long name", [] {
      throw std::runtime_error("disk on fire");
    }).join();
  } else if (scenario == "foreign-exception") {
    // Not a std::exception, so there is no what() to quote and the report says "(no message)".
    throw 42;
  } else if (scenario == "panic-in-thread") {
    start_thread("pty reader", [] { panic("lost the terminal"); }).join();
  }
  ::_exit(3);  // the scenario should have ended the program
}

// Initialised before main, so a child runs its scenario before GoogleTest starts. In a normal run
// the variable is unset and this does nothing.
const bool scenario_ran = [] {
  if (const char* scenario = std::getenv("MARLINTH_CRASH_SCENARIO")) run_scenario(scenario);
  return false;
}();

std::map<std::string, std::string> scenario_env(const TempDir& dir, const char* scenario) {
  return {{"MARLINTH_LOG_DIR", dir.path().string()}, {"MARLINTH_CRASH_SCENARIO", scenario}};
}

// The link leads to the running test program whatever the current folder is or however it was
// started.
fs::path this_program() {
  return fs::read_symlink("/proc/self/exe");
}

// The one report of a finished scenario.
std::string only_report(const TempDir& dir, const testing::Finished& done) {
  // With no report the failure is recorded and an empty text returned, so the callers' searches
  // fail instead of indexing an empty list.
  std::vector<fs::path> reports = files_in(dir.path() / "crashes");
  EXPECT_EQ(reports.size(), 1u) << done.err;
  return reports.empty() ? std::string() : read_file(reports[0]);
}

// The overflowed thread has no stack left to run a handler on, so a report here needs an alternate
// signal stack, which is set up per thread.
TEST(CrashSignals, StackOverflowInStartedThread) {
  TempDir dir;
  testing::Finished done = testing::run(this_program(), {}, scenario_env(dir, "thread-overflow"));
  EXPECT_TRUE(done.killed_by(SIGSEGV)) << done.status << done.err;
  std::string report = only_report(dir, done);
  EXPECT_NE(report.find("\nCrash: SIGSEGV, memory it may not touch\n"), std::string::npos)
      << report;
}

TEST(CrashSignals, SignalFromOutsideIsReportedAndEndsTheProgram) {
  TempDir dir;
  testing::Process process(this_program(), {}, scenario_env(dir, "wait-for-kill"));
  // A signal sent before the handler is installed would end the program without a report.
  ASSERT_TRUE(process.wait_for_output("ready\n"));
  // No faulting instruction stands behind this signal, so nothing would raise it again once the
  // handler returns. If the handler did not see to the ending, pause() would return and the
  // program would exit with 3.
  ASSERT_EQ(::kill(process.pid(), SIGSEGV), 0);
  testing::Finished done = process.finish();
  EXPECT_TRUE(done.killed_by(SIGSEGV)) << done.status << done.err;
  std::string report = only_report(dir, done);
  EXPECT_NE(report.find("\nCrash: SIGSEGV, memory it may not touch\n"), std::string::npos)
      << report;
}

TEST(CrashSignals, TheFirstReportMakesTheFolder) {
  TempDir dir;
  const fs::path logs = dir.path() / "state" / "logs";
  testing::Process process(
      this_program(), {},
      {{"MARLINTH_LOG_DIR", logs.string()}, {"MARLINTH_CRASH_SCENARIO", "wait-for-kill"}});
  ASSERT_TRUE(process.wait_for_output("ready\n"));
  // Installing the handler leaves the disk untouched. The crash itself then has to make all three
  // levels, each with mode 0700.
  EXPECT_FALSE(fs::exists(dir.path() / "state"));  // nothing made at start
  ASSERT_EQ(::kill(process.pid(), SIGSEGV), 0);
  testing::Finished done = process.finish();
  EXPECT_TRUE(done.killed_by(SIGSEGV)) << done.status << done.err;
  EXPECT_EQ(files_in(logs / "crashes").size(), 1u) << done.err;
  for (const fs::path& made : {dir.path() / "state", logs, logs / "crashes"}) {
    struct stat st {};
    ASSERT_EQ(::stat(made.c_str(), &st), 0) << made;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
  }
}

TEST(CrashSignals, OnlyTheFirstSignalIsReported) {
  TempDir dir;
  testing::Finished done = testing::run(this_program(), {}, scenario_env(dir, "two-signals"));
  // Code 7 is reached only if both raises return, so the second signal really was raised, and
  // still the one report names SIGTRAP.
  EXPECT_TRUE(done.exited_with(7)) << done.status << done.err;
  std::string report = only_report(dir, done);
  EXPECT_NE(report.find("\nCrash: SIGTRAP, a trap\n"), std::string::npos) << report;
}

TEST(CrashSignals, AReportNeverOverwritesAFileOfItsName) {
  TempDir dir;
  testing::Finished done = testing::run(this_program(), {}, scenario_env(dir, "name-taken"));
  EXPECT_TRUE(done.exited_with(7)) << done.status << done.err;
  std::vector<fs::path> files = files_in(dir.path() / "crashes");
  // Still the 60 prepared files, each with its old text. save_report appends to a file of the same
  // name, but a signal report leaves it alone and is not written.
  EXPECT_EQ(files.size(), 60u);
  for (const fs::path& file : files) EXPECT_EQ(read_file(file), "earlier") << file;
}

TEST(CrashSignals, UncaughtExceptionsAndThreadPanics) {
  struct Case {
    const char* scenario;
    const char* thread;
    const char* panic;
    const char* at;  // the start of the At line's value
  };
  // An exception carries no source position, so "At:" is unknown, while panic() names the file
  // that called it. The first thread name has 25 characters, more than the 15 Linux keeps for a
  // thread, so the report can't rely on the system's copy.
  const Case cases[] = {
      {"thread-exception", "a thread with a long name", "disk on fire", "(unknown)\n"},
      {"foreign-exception", "main", "(no message)", "(unknown)\n"},
      {"panic-in-thread", "pty reader", "lost the terminal", __FILE__ ":"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    TempDir dir;
    testing::Finished done = testing::run(this_program(), {}, scenario_env(dir, c.scenario));
    // One report: the abort that ends a panic writes no signal report of its own.
    EXPECT_TRUE(done.killed_by(SIGABRT)) << done.status << done.err;
    std::string report = only_report(dir, done);
    EXPECT_NE(report.find(fmt::format("\nThread: {}\nPanic: {}\nAt: {}", c.thread, c.panic, c.at)),
              std::string::npos)
        << report;
    EXPECT_NE(done.err.find(fmt::format("{} panicked at ", c.thread)), std::string::npos)
        << done.err;
  }
}

TEST(CrashSignals, LogSetupInstallsTheHandlerAndPanicsAreLogged) {
  TempDir dir;
  testing::Finished done = testing::run(this_program(), {}, scenario_env(dir, "logged-panic"));
  EXPECT_TRUE(done.killed_by(SIGABRT)) << done.status << done.err;
  EXPECT_NE(only_report(dir, done).find("\nPanic: lost the terminal\n"), std::string::npos);
  // The log sits directly in the log folder, not in "crashes". It is read after the abort, so the
  // panic line must have been written out before the program died.
  std::string log = read_file(dir.path() / "session.log");
  EXPECT_NE(log.find(fmt::format("marlinth_logging::crash: main panicked at {}:", __FILE__)),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace marlinth::logging
