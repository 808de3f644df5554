#pragma once
// The text of crash reports: the fixed head every report starts with, the
// panic report, and the pieces they are made of. Nothing here writes files.
//
//   Marlinth crash report
//   Version: 0.9.14 (stable, f1320f9, 2026-10-21)
//   Program: session host (marlinth-session)
//   System: Linux, Debian GNU/Linux 12 (bookworm) x86_64
//   Time: 2026-10-21 09:14:02 UTC          (the header ends above this line)
//   Thread: pty reader
//   Panic: ...
//   At: src/session/pty.cpp:120:5
//
//   Backtrace:
//      0: ...

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marlinth::logging {

// The "Program:" text of a crash name: "session" is "session host
// (marlinth-session)"; a name the table does not know stays as it is.
std::string_view program_label(std::string_view crash_name);

// "Linux, {PRETTY_NAME}" from an os-release file read anew at each call; none
// when the file cannot be read or has no PRETTY_NAME line.
std::optional<std::string> os_release_name(const std::filesystem::path& file = "/etc/os-release");

// "{os_release_name or linux} {architecture this program was built for}".
std::string system_description();

// "YYYY-MM-DD HH:MM:SS UTC" of whole seconds since 1970 (negative counts as 0).
std::string utc_time_text(int64_t seconds);

// The first four lines of every report, rendered once at installation.
std::string report_header_text(std::string_view crash_name);

struct PanicReport {
  std::string version;
  std::string label;
  std::string system;
  std::string time;
  std::string thread;
  std::string message;
  std::string location;  // "file:line:column"
  std::string backtrace;
};

std::string panic_report_text(const PanicReport& report);

// The calling thread's backtrace, one "   N: name" line per frame and, where
// the debug information tells, a line "             at file:line" below it;
// passed through backtrace_section.
std::string capture_backtrace();

// The rendered frames without trailing white space, or the no-symbols note
// when not one frame has a name.
std::string backtrace_section(std::string_view rendered);

}  // namespace marlinth::logging
