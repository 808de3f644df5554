#pragma once
// The crash handler every program installs before anything else, under its
// crash name ("cli", "session", "marlinthd", "marlinthd-bridge", "app").
//
// It names the crash folder (logging/crash_files.hpp: made when the first
// report is written, not at start), renders the report header once, installs
// the fatal-signal handlers (logging/crash_signal.hpp), puts a panic hook in
// front of the ones installed so far that saves a crash report of every panic
// (logging/panic.hpp), and routes std::terminate through the panic hooks.
// The calling thread gets the name "main" unless it has one, and an alternate
// signal stack.
//
// Test hooks, for tests of the real programs:
//   MARLINTH_TEST_PANIC={crash name}  panics with
//                                     "MARLINTH_TEST_PANIC asked {name} to panic"
//   MARLINTH_TEST_CRASH={crash name}  raises SIGABRT, then exits with status 134

#include <filesystem>
#include <optional>
#include <string_view>

#include "logging/panic.hpp"

namespace marlinth::logging {

// Installs the handler; the first call of a process counts, later ones do
// nothing. Never fails: every problem inside only means fewer reports.
// An `instance` that is not a valid instance name counts as none.
void install_crash_handler(std::string_view crash_name, std::optional<std::string_view> instance);

// The crash hook's work for one panic: saves a report into `folder` (none:
// nothing is saved) and says on standard error where it went or why saving
// failed, and logs the panic.
void write_panic_report(const PanicInfo& info, const std::optional<std::filesystem::path>& folder,
                        std::string_view crash_name);

}  // namespace marlinth::logging
