// The pieces crash reports are made of.

#include <fstream>

#include <gtest/gtest.h>

#include "logging/crash_files.hpp"
#include "logging/crash_report.hpp"
#include "logging/crash_signal.hpp"
#include "logging/crash_test_support.hpp"

namespace marlinth::logging {
namespace {

// The first four names have a longer label. The last two come back unchanged: a name with no label
// of its own stands for itself, and the match is case-sensitive, so "Session" is not "session".
TEST(CrashText, ProgramLabels) {
  struct Case {
    std::string_view name, label;
  };
  for (auto [name, label] : std::initializer_list<Case>{
           {"cli", "command (marlinth)"},
           {"session", "session host (marlinth-session)"},
           {"marlinthd", "coordinator (marlinthd)"},
           {"app", "app (marlinth-app)"},
           {"marlinthd-bridge", "marlinthd-bridge"},
           {"Session", "Session"},
       }) {
    EXPECT_EQ(program_label(name), label) << name;
  }
}

TEST(CrashText, OsReleaseName) {
  struct Case {
    const char* what;
    std::string_view content;
    std::optional<std::string> name;
  };
  // The key must begin its line and match in case, so `pretty_name=` and ` PRETTY_NAME=` with a
  // leading space are both passed over. A missing key gives no name, but an empty value still
  // gives "Linux, ". Every quote at either end of the value goes: `""a "b""` becomes `a "b`, with
  // the inner quote kept.
  const Case cases[] = {
      {"quoted", "NAME=\"Ubuntu\"\nPRETTY_NAME=\"Ubuntu 24.04.1 LTS\"\n",
       "Linux, Ubuntu 24.04.1 LTS"},
      {"first line wins, CR removed", "PRETTY_NAME=Arch\r\nPRETTY_NAME=Other\n", "Linux, Arch"},
      {"only outer quotes go", "PRETTY_NAME=\"\"a \"b\"\"\n", "Linux, a \"b"},
      {"no PRETTY_NAME", "NAME=Debian\npretty_name=x\n PRETTY_NAME=y\n", std::nullopt},
      {"empty value", "PRETTY_NAME=\n", "Linux, "},
      {"last line without a newline", "NAME=x\nPRETTY_NAME=Fedora", "Linux, Fedora"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    // The unnamed stream closes at the end of this statement, so the content is in the file before
    // the next line reads it.
    std::ofstream(dir.path() / "os-release", std::ios::trunc) << c.content;
    EXPECT_EQ(os_release_name(dir.path() / "os-release"), c.name) << c.what;
  }
  // A path that can't be read as a file gives no name instead of throwing.
  EXPECT_EQ(os_release_name(dir.path() / "missing"), std::nullopt);
  EXPECT_EQ(os_release_name(dir.path()), std::nullopt) << "a folder";
}

// A release file is read only up to 64 KiB: one larger, which no system
// ships, gives no name.
TEST(CrashText, OsReleaseNameReadsOnlyABoundedFile) {
  testing::TempDir dir;
  std::ofstream(dir.path() / "os-release") << std::string(70 * 1024, '#') << "\nPRETTY_NAME=Far\n";
  EXPECT_EQ(os_release_name(dir.path() / "os-release"), std::nullopt);
  // 61,440 bytes of filler and the 18 of the name's line make 61,458, still under the limit of
  // 65,536.
  std::ofstream(dir.path() / "os-release", std::ios::trunc)
      << std::string(60 * 1024, '#') << "\nPRETTY_NAME=Near\n";
  EXPECT_EQ(os_release_name(dir.path() / "os-release"), "Linux, Near");
}

TEST(CrashText, SystemDescriptionEndsWithArchitecture) {
  std::string system = system_description();
  // The name itself may hold spaces, so the split is at the last one: "Linux, Ubuntu 24.04.1 LTS
  // x86_64" gives the name and "x86_64". With no release name the text is "linux x86_64".
  EXPECT_EQ(system.substr(0, system.rfind(' ')), os_release_name().value_or("linux"));
#if defined(__x86_64__)
  EXPECT_TRUE(system.ends_with(" x86_64")) << system;
#endif
}

TEST(CrashText, UtcTime) {
  struct Case {
    int64_t seconds;
    std::string_view text;
  };
  // A time before 1970 is shown as 1970's first second. 2000 is a leap year and 2100 is not, so
  // the first has a 29 February and the second goes from 28 February straight to 1 March. A year
  // past 9999 takes a fifth digit.
  for (auto [seconds, text] : std::initializer_list<Case>{
           {0, "1970-01-01 00:00:00 UTC"},
           {-5, "1970-01-01 00:00:00 UTC"},
           {1792540800, "2026-10-21 00:00:00 UTC"},
           {951868799, "2000-02-29 23:59:59 UTC"},
           {4107542400, "2100-03-01 00:00:00 UTC"},
           {253402300800, "10000-01-01 00:00:00 UTC"},
       }) {
    EXPECT_EQ(utc_time_text(seconds), text) << seconds;
  }
}

TEST(CrashText, SignalReportText) {
  TextBuffer text;
  signal_report_text(text, "HEAD\n", "SIGABRT, aborted", 1792540800, "a note");
  EXPECT_EQ(text.view(),
            "HEAD\nTime: 2026-10-21 00:00:00 UTC\nCrash: SIGABRT, aborted\n\nBacktrace:\n"
            "   (none here: the system stopped the program; a note)\n");

  // The heading alone is longer than the buffer: it is cut at exactly `kCapacity` bytes, and the
  // time, signal and note after it are dropped.
  TextBuffer cut;
  signal_report_text(cut, std::string(3000, 'h'), "SIGBUS, a bad memory access", 0, kCoreDumpNote);
  EXPECT_EQ(cut.view(), std::string(TextBuffer::kCapacity, 'h'));
}

TEST(CrashText, SignalTexts) {
  EXPECT_EQ(signal_text(SIGSEGV), "SIGSEGV, memory it may not touch");
  EXPECT_EQ(signal_text(SIGFPE), "SIGFPE, an arithmetic error");
  // SIGTERM is a request to stop, not a crash, so it has no text.
  EXPECT_EQ(signal_text(SIGTERM), std::nullopt);
}

TEST(CrashText, CrashFileNameStopsAtBufferEnd) {
  PathBuffer name;
  crash_file_name(name, "marlinthd-bridge", 1792540800, 4242);
  EXPECT_EQ(name.view(), "marlinthd-bridge-1792540800-4242.txt");

  PathBuffer full;
  // 1,020 slashes and "cli-" fill the buffer's 1,024 bytes, which leaves no room for "7-8.txt" or
  // the closing NUL.
  full.append(std::string(1020, '/'));
  crash_file_name(full, "cli", 7, 8);
  EXPECT_EQ(full.view(), std::string(1020, '/') + "cli-");
  EXPECT_FALSE(full.append_nul());  // such a path is never opened
}

TEST(CrashText, SignalReportAfterPanic) {
  struct Case {
    int64_t now, last_panic;
    bool report;
  };
  // A last panic of 0 means there was none. Otherwise the gap must be at least 10 seconds: 110 -
  // 100 passes, 109 - 100 doesn't, and the negative gap of 90 - 100 counts as too recent.
  for (auto [now, last_panic, report] : std::initializer_list<Case>{
           {100, 0, true},     // no panic
           {105, 100, false},  // 5 seconds after a panic
           {109, 100, false},
           {110, 100, true},  // 10 seconds after
           {90, 100, false},  // a panic "later" than the clock
       }) {
    EXPECT_EQ(may_report_after_panic(now, last_panic), report) << now << " " << last_panic;
  }
}

TEST(CrashText, BacktraceSection) {
  constexpr std::string_view kNone = "   (none: this build has no symbols)";
  struct Case {
    std::string_view rendered, section;
  };
  // One named frame is enough to keep the whole text, unknown frames included, with only the
  // newlines at its end removed. Where each name is blank or `<unknown>`, the fixed note takes its
  // place.
  for (auto [rendered, section] : std::initializer_list<Case>{
           {"   0: main\n   1: <unknown>\n\n", "   0: main\n   1: <unknown>"},
           {"   0: <unknown>\n   1:  <unknown> \n", kNone},
           {"   0: \n   1: \t\n", kNone},
           {"", kNone},
           {"no frames here\n", kNone},
           {"   0: <unknown>\n             at a.cpp:3\n", kNone},  // a source line is no name
       }) {
    EXPECT_EQ(backtrace_section(rendered), section) << rendered;
  }
}

TEST(CrashText, PanicReport) {
  PanicReport report{"0.9.14 (stable, f1320f9, 2026-10-21)",
                     "coordinator (marlinthd)",
                     "linux x86_64",
                     "2026-10-21 00:00:00 UTC",
                     "an unnamed thread",
                     "(no message)",
                     "src/a.cpp:1:2",
                     "   0: main"};
  // The report adds the last newline itself, because the backtrace arrives without one, as
  // `backtrace_section` returns it.
  EXPECT_EQ(panic_report_text(report),
            "Marlinth crash report\nVersion: 0.9.14 (stable, f1320f9, 2026-10-21)\n"
            "Program: coordinator (marlinthd)\nSystem: linux x86_64\n"
            "Time: 2026-10-21 00:00:00 UTC\nThread: an unnamed thread\nPanic: (no message)\n"
            "At: src/a.cpp:1:2\n\nBacktrace:\n   0: main\n");
}

TEST(CrashText, ParseCrashFileName) {
  struct Case {
    std::string_view name;
    std::optional<uint64_t> seconds;
  };
  // The name is split from its end, so a program name may hold dashes:
  // "marlinthd-bridge-17-99.txt" gives 17. The parts around the seconds may be empty, and the last
  // need not be a number. The seconds may carry a plus sign but must fit 64 bits:
  // 18446744073709551615 is the largest that does. A name that isn't valid UTF-8 is refused.
  for (auto [name, seconds] : std::initializer_list<Case>{
           {"session-1792540800-4242.txt", 1792540800},
           {"cli-5-1.seen.txt", 5},
           {"marlinthd-bridge-17-99.txt", 17},
           {"a-+17-x.txt", 17},
           {"-3-.txt", 3},
           {"cli-18446744073709551615-1.txt", 18446744073709551615u},
           {"cli-18446744073709551616-1.txt", std::nullopt},
           {"notes.txt", std::nullopt},
           {"cli-5-1seen.txt", std::nullopt},
           {"cli-5-1.log", std::nullopt},
           {"cli-x5-1.txt", std::nullopt},
           {"cli--1.txt", std::nullopt},
           {"5-1.txt", std::nullopt},
           {"cli-\xff-5-1.txt", std::nullopt},
       }) {
    std::optional<CrashFile> file = parse_crash_file(std::filesystem::path("/x") / name);
    EXPECT_EQ(file ? std::optional(file->seconds) : std::nullopt, seconds) << name;
  }
}

}  // namespace
}  // namespace marlinth::logging
