// Problem finding over random output: the first four bytes choose the range
// (start, end, first line of the snapshot) and whether the command finished;
// the rest is rows split at line feeds, a row ending in a backslash being
// wrapped into the next. Checks: every problem lies in the range and obeys
// the record's limits, and the scan resumes inside [start, max(start, end)].

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "vt/problems.hpp"

using namespace marlinth::vt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 4, size - 4);
  TextLines text;
  text.first_line = data[2] % 8;
  for (std::size_t pos = 0; pos <= input.size();) {
    const std::size_t cut = std::min(input.find('\n', pos), input.size());
    LineText line;
    line.text = std::string(input.substr(pos, cut - pos));
    line.wrapped = line.text.ends_with('\\');
    if (line.wrapped) line.text.pop_back();
    text.lines.push_back(std::make_shared<const LineText>(std::move(line)));
    pos = cut + 1;
  }
  const uint64_t start = data[0] % 64;
  const uint64_t end = start + data[1] % 200;
  const bool finished = (data[3] & 1) != 0;
  const ProblemScan scan = find_problems(text, start, end, finished);
  if (scan.resume_line < start || scan.resume_line > std::max(start, end)) std::abort();
  for (const auto& problem : scan.problems) {
    if (problem.anchor_line < start || problem.anchor_line >= end) std::abort();
    if (problem.line == 0 || problem.file.empty() || problem.file.size() > kMaxProblemFileBytes)
      std::abort();
    if (problem.col && *problem.col == 0) std::abort();
    if (problem.sev > 1) std::abort();
  }
  return 0;
}
