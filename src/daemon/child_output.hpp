#pragma once
// What the coordinator and the bridge share about the programs they start: the
// first line a started program writes (its "ready"), read under a deadline so
// a program that hangs cannot hold the starter, and the detached threads that
// wait for a child so that no finished process is left behind.

#include <chrono>
#include <expected>
#include <string>
#include <utility>

#include "base/unique_fd.hpp"
#include "logging/panic.hpp"
#include "logging/thread.hpp"

namespace marlinth::daemon {

// The first line is read through this buffer, never beyond it: a program that
// writes a long line without a line feed has its line ended here.
inline constexpr size_t kFirstLineBytes = 8192;

enum class FirstLineError {
  TimedOut,    // nothing ended the line before the deadline
  Unreadable,  // reading failed, or the bytes are not UTF-8
};

// Reads up to the first line feed (kept), the end of the output or
// kFirstLineBytes, on a thread named `reader_name` that owns `output`.
[[nodiscard]] std::expected<std::string, FirstLineError> read_first_line_within(
    std::string reader_name, base::UniqueFd output, std::chrono::steady_clock::time_point deadline);

// Starts a thread that is never joined. Failing to start one is fatal, as for
// every thread whose work cannot be left undone.
template <typename Body>
void start_detached(std::string name, Body body) {
  if (!logging::start_detached(std::move(name), std::move(body)))
    logging::panic("failed to spawn thread");
}

}  // namespace marlinth::daemon
