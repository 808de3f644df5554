#pragma once
// Problems found in command output (compiler errors, test failures), and the
// per-command list that keeps them without duplicates.
//
// `Problem` is made by the terminal's problem patterns; the list compares only
// file, line, column and message, so the same error printed twice (at two
// different buffer lines) is kept once. A list keeps at most
// `kMaxProblemsPerCommand` and counts the rest, which also bounds the linear
// duplicate scan.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace marlinth::core {

struct Problem {
  uint8_t sev = 0;  // 0 error, 1 warning
  std::string file;
  uint32_t line = 0;
  std::optional<uint32_t> col;
  std::string msg;
  uint64_t anchor_line = 0;  // absolute buffer line where the output line begins

  friend bool operator==(const Problem&, const Problem&) = default;
};

inline constexpr size_t kMaxProblemsPerCommand = 500;

struct ProblemList {
  std::vector<Problem> items;
  uint64_t left_out = 0;

  friend bool operator==(const ProblemList&, const ProblemList&) = default;
};

void add_problems(ProblemList& list, std::span<const Problem> problems);

}  // namespace marlinth::core
