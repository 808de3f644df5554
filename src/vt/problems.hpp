#pragma once
// Finding problems in one command's output: the lines a compiler, linter or
// test runner prints about a place in a source file, turned into
// `core::Problem`s (problem_patterns.hpp has the patterns).
//
// Lines are absolute, as in text.hpp. Matching works on logical lines: rows
// joined while a row is wrapped. A scan is incremental: the caller keeps
// `resume_line` and passes it as the next `start`, so every logical line is
// decided once, and a line that may still grow (the last one of a running
// command, when it wraps on past the range) or that needs lines not yet
// printed waits for a later call.
//
// Work per line is bounded: patterns look at most 3 logical lines ahead and
// 1, 4, 8, 80, 400 or 2000 lines back, a logical line is matched on its first
// `kMaxMatchedLineBytes` bytes, and a file name over `kMaxProblemFileBytes`
// is no problem at all.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/problem.hpp"
#include "vt/text.hpp"

namespace marlinth::vt {

// No compiler prints a diagnostic this long; the rest of a longer line (a
// program writing megabytes without a line break) is not matched.
inline constexpr std::size_t kMaxMatchedLineBytes = 64 * 1024;
// No file system takes a longer path; a "file name" beyond it is output that
// merely looks like a location.
inline constexpr std::size_t kMaxProblemFileBytes = 4096;
// A message is cut to this many characters, then "…".
inline constexpr std::size_t kMaxProblemMessageChars = 300;
// The most logical lines a pattern reads above the line it decides: a scan
// of lines from `start` finds all it needs in text that begins this many
// logical lines above the first line beginning at or after `start`.
inline constexpr std::size_t kProblemReachAbove = 2000;

struct ProblemScan {
  std::vector<core::Problem> problems;  // in output order
  uint64_t resume_line = 0;             // where the next call for this command starts
  bool any_output = false;              // some scanned logical line is not blank
};

// Scans the logical lines of [start, end) that `text` holds. `finished`:
// the command has ended, so its last line is complete. Runs on any thread.
ProblemScan find_problems(const TextLines& text, uint64_t start, uint64_t end, bool finished);

}  // namespace marlinth::vt
