#pragma once
// Fatal-signal reports. For SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and
// SIGTRAP a handler writes one short crash report per process into the crash
// folder (made then, with its missing parents), then hands the signal back to
// the action that was installed before.
//
// The handler is async-signal-safe: it uses only time, getpid, mkdir, open,
// write, close, sigaction and raise, fixed buffers on its own stack (about
// 4 KiB), and atomics; it runs on the thread's alternate signal stack where
// there is one (logging/thread.hpp), so a stack overflow still gets its
// report.
//
// A report is written only when no panic was reported in the last 10 seconds
// (the abort that ends a panic is not a second crash) and no signal report was
// written before in this process.

#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "logging/crash_buffer.hpp"

namespace marlinth::logging {

using PathBuffer = FixedBuffer<1024>;
using TextBuffer = FixedBuffer<2048>;

// The note standing in for a backtrace, which cannot be taken safely here.
inline constexpr std::string_view kCoreDumpNote =
    "the system may keep a core dump, which coredumpctl lists where systemd keeps them";

// A panic within this many seconds before a fatal signal holds its report back.
inline constexpr int64_t kPanicQuietSeconds = 10;

// The "Crash:" text of a handled signal ("SIGABRT, aborted"); none for others.
std::optional<std::string_view> signal_text(int signal);

// Appends "{crash_name}-{seconds}-{pid}.txt".
void crash_file_name(PathBuffer& out, std::string_view crash_name, int64_t seconds, int64_t pid);

// Appends the whole signal report: header, time, signal text and the note.
void signal_report_text(TextBuffer& out, std::string_view header, std::string_view signal_text,
                        int64_t seconds, std::string_view note);

// Whether a fatal signal at `now` may be reported after the last panic (0: none).
bool may_report_after_panic(int64_t now, int64_t last_panic);

// Installs the handler for the six signals, once per process; a folder path
// holding a NUL byte installs nothing.
void install_signal_handlers(const std::filesystem::path& folder);

void on_fatal_signal(int signal, siginfo_t* info, void* context);

}  // namespace marlinth::logging
