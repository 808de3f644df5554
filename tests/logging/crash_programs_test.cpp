// The crash handler as the three programs install it, driven through the test
// hooks MARLINTH_TEST_PANIC and MARLINTH_TEST_CRASH.

#include <sys/stat.h>

#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "logging/crash_files.hpp"
#include "logging/crash_report.hpp"
#include "logging/crash_test_support.hpp"

namespace marlinth::logging {
namespace {

using testing::files_in;
using testing::Process;
using testing::read_file;
using testing::TempDir;
namespace fs = std::filesystem;

// crash_name serves twice: it is the value the test hooks compare with, and the start of the
// report's file name. label is the wording on the report's "Program:" line.
struct Program {
  const char* path;
  const char* crash_name;
  const char* label;
};

// Later tests pick programs by index and expect the matching names, so the order matters: 0 is the
// command, 1 the session host, 2 the coordinator.
constexpr Program kPrograms[] = {
    {MARLINTH_BUILD_DIR "/src/cli/marlinth", "cli", "command (marlinth)"},
    {MARLINTH_BUILD_DIR "/src/session/marlinth-session", "session",
     "session host (marlinth-session)"},
    {MARLINTH_BUILD_DIR "/src/daemon/marlinthd", "marlinthd", "coordinator (marlinthd)"},
};

// Stands in place of the frames in a signal report. It is compared in full, so it has to match the
// handler's wording to the letter.
constexpr std::string_view kSignalNote =
    "   (none here: the system stopped the program; the system may keep a core dump, which "
    "coredumpctl lists where systemd keeps them)\n";

// The mask 07777 also covers the setuid, setgid and sticky bits, so an expected 0700 rules those
// out too. If stat fails, the failure is recorded and the zeroed struct gives mode 0.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(CrashPrograms, PanicWritesReportAndAborts) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.crash_name);
    TempDir dir;
    Process process(program.path, {"--version"},
                    {{"MARLINTH_LOG_DIR", dir.path().string()},
                     {"HOME", dir.path().string()},
                     {"MARLINTH_TEST_PANIC", program.crash_name}});
    // Taken before finish(), which reaps the program and resets the stored id to -1.
    const pid_t pid = process.pid();
    testing::Finished done = process.finish();
    EXPECT_TRUE(done.killed_by(SIGABRT)) << done.status << done.err;

    const fs::path folder = dir.path() / "crashes";
    std::vector<fs::path> reports = files_in(folder);
    ASSERT_EQ(reports.size(), 1u) << done.err;  // the abort after the panic adds no second report
    // The test can't know the second in which the program panicked, so it reads it from the file
    // name. It then rebuilds the name with the known process id, and the "Time:" line from the
    // same second.
    std::optional<CrashFile> file = parse_crash_file(reports[0]);
    ASSERT_TRUE(file);
    EXPECT_EQ(reports[0].filename().string(),
              fmt::format("{}-{}-{}.txt", program.crash_name, file->seconds, pid));
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(reports[0]), 0600u);

    std::string message = fmt::format("MARLINTH_TEST_PANIC asked {} to panic", program.crash_name);
    std::string text = read_file(reports[0]);
    // Stops after "At: " because the source position follows, and its line number changes with
    // edits to the handler. Only the file name is checked, just below.
    std::string head = fmt::format(
        "Marlinth crash report\nVersion: 0.9.14 (stable, f1320f9, 2026-10-21)\nProgram: {}\n"
        "System: {}\nTime: {}\nThread: main\nPanic: {}\nAt: ",
        program.label, system_description(), utc_time_text(static_cast<int64_t>(file->seconds)),
        message);
    EXPECT_TRUE(text.starts_with(head)) << text;
    EXPECT_NE(text.find("crash_handler.cpp:"), std::string::npos) << text;
    size_t backtrace = text.find("\n\nBacktrace:\n");
    ASSERT_NE(backtrace, std::string::npos) << text;
    // The search starts at the backtrace, since "Thread: main" in the head would otherwise satisfy
    // it.
    EXPECT_NE(text.find("main", backtrace), std::string::npos) << text;
    // The report ends in exactly one newline.
    EXPECT_TRUE(text.ends_with("\n") && !text.ends_with("\n\n")) << text;

    EXPECT_NE(done.err.find(fmt::format("Crash report saved: {}\n", reports[0].string())),
              std::string::npos)
        << done.err;
    EXPECT_NE(done.err.find(fmt::format("main panicked at ")), std::string::npos) << done.err;
    EXPECT_NE(done.err.find(message + "\n"), std::string::npos) << done.err;
  }
}

// 134 is 128 + 6, the shell's way of writing death by SIGABRT. Here it is a real exit code:
// exited_with fails for a program that a signal ended, unlike the panic test above, which wants
// killed_by.
TEST(CrashPrograms, TestCrashWritesSignalReportAndExits134) {
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.crash_name);
    TempDir dir;
    Process process(
        program.path, {"--version"},
        {{"MARLINTH_LOG_DIR", dir.path().string()}, {"MARLINTH_TEST_CRASH", program.crash_name}});
    const pid_t pid = process.pid();
    testing::Finished done = process.finish();
    EXPECT_TRUE(done.exited_with(134)) << done.status << done.err;
    EXPECT_EQ(done.out, "");  // it never got to answer --version

    std::vector<fs::path> reports = files_in(dir.path() / "crashes");
    ASSERT_EQ(reports.size(), 1u) << done.err;
    std::optional<CrashFile> file = parse_crash_file(reports[0]);
    ASSERT_TRUE(file);
    EXPECT_EQ(reports[0].filename().string(),
              fmt::format("{}-{}-{}.txt", program.crash_name, file->seconds, pid));
    EXPECT_EQ(mode_of(reports[0]), 0600u);
    // Everything but the time is fixed in a signal report, so the whole file can be compared. It
    // has no "Thread:" or "At:" line, and a note takes the place of the backtrace.
    EXPECT_EQ(read_file(reports[0]),
              report_header_text(program.crash_name) +
                  "Time: " + utc_time_text(static_cast<int64_t>(file->seconds)) +
                  "\nCrash: SIGABRT, aborted\n\nBacktrace:\n" + std::string(kSignalNote));
  }
}

// The hook value must match the program's own crash name exactly: "session" belongs to another
// program and "CLI" differs in case. The command then answers --version as usual.
TEST(CrashPrograms, HooksForOtherProgramsAreIgnored) {
  TempDir dir;
  testing::Finished done = testing::run(kPrograms[0].path, {"--version"},
                                        {{"MARLINTH_LOG_DIR", dir.path().string()},
                                         {"MARLINTH_TEST_PANIC", "session"},
                                         {"MARLINTH_TEST_CRASH", "CLI"}});
  EXPECT_TRUE(done.exited_with(0)) << done.err;
  EXPECT_EQ(done.out, "marlinth 0.9.14 (stable, f1320f9, 2026-10-21)\n");
  // files_in also gives an empty list for a folder that does not exist, so this holds whether or
  // not the folder was made.
  EXPECT_TRUE(files_in(dir.path() / "crashes").empty());
}

TEST(CrashPrograms, CrashFolderFollowsEnvironment) {
  struct Case {
    const char* what;
    std::map<std::string, std::string> env;  // "{tmp}" stands for the temporary folder
    const char* folder;                      // below the temporary folder
  };
  // The child gets just the variables listed here, plus the panic hook, PATH and the sanitizer
  // options. A variable left out of a case is therefore truly unset, even if the test run itself
  // has it.
  const Case cases[] = {
      {"state home and instance",
       {{"XDG_STATE_HOME", "{tmp}/st"}, {"MARLINTH_INSTANCE", "work"}, {"HOME", "{tmp}/home"}},
       "st/marlinth/crashes/work"},
      {"an empty log folder counts as unset",
       {{"MARLINTH_LOG_DIR", ""}, {"XDG_STATE_HOME", "{tmp}/st"}},
       "st/marlinth/crashes"},
      {"an empty state home falls back to HOME",
       {{"XDG_STATE_HOME", ""}, {"HOME", "{tmp}/home"}},
       "home/.local/state/marlinth/crashes"},
      {"the log folder wins",
       {{"MARLINTH_LOG_DIR", "{tmp}/logs"}, {"XDG_STATE_HOME", "{tmp}/st"}},
       "logs/crashes"},
      {"an instance name that is not one is not used",
       {{"MARLINTH_LOG_DIR", "{tmp}/logs"}, {"MARLINTH_INSTANCE", "../../x"}},
       "logs/crashes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::map<std::string, std::string> env{{"MARLINTH_TEST_PANIC", "cli"}};
    // Copies each pair, because the placeholder is replaced in the value and the case table is
    // const.
    for (auto [name, value] : c.env) {
      // Replaces the first "{tmp}" only, 5 characters long; no value in the table holds more than
      // one.
      if (size_t at = value.find("{tmp}"); at != std::string::npos)
        value.replace(at, 5, dir.path().string());
      env[name] = value;
    }
    // Starts the program inside the temporary folder. An empty variable taken at face value would
    // give the relative path "crashes", which would then appear there and fail the last check.
    testing::Finished done = testing::run(kPrograms[0].path, {}, env, dir.path());
    EXPECT_TRUE(done.killed_by(SIGABRT)) << done.err;
    EXPECT_EQ(files_in(dir.path() / c.folder).size(), 1u) << done.err;
    EXPECT_FALSE(fs::exists(dir.path() / "crashes"));  // nothing in the folder it started in
  }
}

TEST(CrashPrograms, WithoutCrashFolderNothingIsSaved) {
  // No MARLINTH_LOG_DIR, XDG_STATE_HOME or HOME: the panic is printed, nothing saved.
  testing::Finished done =
      testing::run(kPrograms[1].path, {}, {{"MARLINTH_TEST_PANIC", "session"}});
  EXPECT_TRUE(done.killed_by(SIGABRT)) << done.err;
  // Having no folder is not treated as a failed save, so neither the "saved" nor the "failed"
  // message may appear.
  EXPECT_EQ(done.err.find("Crash report"), std::string::npos) << done.err;
  EXPECT_EQ(done.err.find("Saving the crash report"), std::string::npos) << done.err;
  EXPECT_NE(done.err.find("MARLINTH_TEST_PANIC asked session to panic\n"), std::string::npos);
}

TEST(CrashPrograms, FolderThatCannotBeMade) {
  TempDir dir;
  const fs::path blocker = dir.path() / "a-file";
  std::ofstream(blocker) << "not a folder";

  // The log folder is a regular file, so "crashes" can't be made below it. The save fails with
  // ENOTDIR, and the panic message must still reach standard error and the program must still
  // abort.
  testing::Finished panicked =
      testing::run(kPrograms[2].path, {},
                   {{"MARLINTH_LOG_DIR", blocker.string()}, {"MARLINTH_TEST_PANIC", "marlinthd"}});
  EXPECT_TRUE(panicked.killed_by(SIGABRT)) << panicked.err;
  EXPECT_NE(panicked.err.find("Saving the crash report failed: Not a directory"), std::string::npos)
      << panicked.err;
  EXPECT_NE(panicked.err.find("MARLINTH_TEST_PANIC asked marlinthd to panic\n"), std::string::npos);

  // A signal report that finds no folder is not written; the hook's SIGABRT
  // is handed back to its earlier action and the hook exits as it always does.
  testing::Finished crashed =
      testing::run(kPrograms[2].path, {},
                   {{"MARLINTH_LOG_DIR", blocker.string()}, {"MARLINTH_TEST_CRASH", "marlinthd"}});
  EXPECT_TRUE(crashed.exited_with(134)) << crashed.status << crashed.err;
  EXPECT_EQ(read_file(blocker), "not a folder");
}

// Old reports are removed across all crash names together, by the second in the file name. The 22
// old ones and the new one make 23, so the three oldest go: 1000, 1001 and 1002. Those from 1003
// to 1021 are 19, and the new report is the twentieth.
TEST(CrashPrograms, KeepsTheNewestTwentyReports) {
  TempDir dir;
  const fs::path folder = dir.path() / "crashes";
  fs::create_directories(folder);
  // 22 reports with the seconds 1000..1021, among the three oldest one marked
  // seen and one of a crash name that holds a "-".
  for (int i = 0; i < 22; ++i) {
    std::string name = fmt::format("session-{}-{}.txt", 1000 + i, 40 + i);
    if (i == 1) name = "marlinthd-bridge-1001-41.txt";
    if (i == 2) name = "cli-1002-42.seen.txt";
    std::ofstream(folder / name) << "old report";
  }
  // Names that only resemble reports. If "session-1-1seen.txt" were taken for one, its second 1
  // would make it the oldest and it would be deleted.
  const char* not_reports[] = {"notes.txt", "session-1-1seen.txt", "session-x-1.txt", "1-2.txt"};
  for (const char* name : not_reports) std::ofstream(folder / name) << "kept";

  testing::Finished done =
      testing::run(kPrograms[1].path, {},
                   {{"MARLINTH_LOG_DIR", dir.path().string()}, {"MARLINTH_TEST_PANIC", "session"}});
  EXPECT_TRUE(done.killed_by(SIGABRT)) << done.err;

  std::vector<std::string> names;
  for (const fs::path& file : files_in(folder)) names.push_back(file.filename().string());
  // 20 reports and 4 other files, 24 in all: the others are neither deleted nor counted towards
  // the limit.
  EXPECT_EQ(names.size(), 20u + std::size(not_reports));
  for (const char* gone :
       {"session-1000-40.txt", "marlinthd-bridge-1001-41.txt", "cli-1002-42.seen.txt"})
    EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << gone;
  for (const char* kept : not_reports) EXPECT_EQ(std::count(names.begin(), names.end(), kept), 1);
  // The oldest report that survives, which catches a limit that is off by one.
  EXPECT_EQ(std::count(names.begin(), names.end(), "session-1003-43.txt"), 1);
}

}  // namespace
}  // namespace marlinth::logging
