#pragma once
// The process-wide state the panic hook and the fatal-signal handler share.
// Each slot is written once, at installation, before the signal handlers go
// in, and only read afterwards, so the handler reads them without a lock.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace marlinth::logging {

struct ReportHeader {
  std::string text;        // "Marlinth crash report\nVersion: ...\nProgram: ...\nSystem: ...\n"
  std::string crash_name;  // "session", the start of report file names
};

// Fills the header slot; false (and nothing changes) when it was filled before.
bool set_report_header(std::string text, std::string crash_name);

// None before set_report_header.
const ReportHeader* report_header();

// Whole seconds since 1970 of the most recent panic; 0 before any. A panic
// ends in abort(), and the SIGABRT that follows must not make a second report.
std::atomic<int64_t>& last_panic_time();

}  // namespace marlinth::logging
