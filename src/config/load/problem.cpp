/*
 * Renders a load problem as one line of text, and turns a byte offset into the line and column
 * that such a line shows.
 */
#include "config/load/problem.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/utf8.hpp"

namespace marlinth::config {

std::string_view severity_word(Severity severity) {
  switch (severity) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
  }
  return "error";
}

std::string to_string(const ConfigProblem& problem) {
  std::string out = base::utf8_lossy(problem.file.native());
  if (problem.position) {
    out += fmt::format(":{}:{}", problem.position->first, problem.position->second);
  }
  out += fmt::format(": {}: {}", severity_word(problem.severity), problem.message);
  return out;
}

std::pair<uint64_t, uint64_t> line_and_column(std::string_view text, size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  const uint64_t line = 1 + static_cast<uint64_t>(std::ranges::count(before, '\n'));
  const size_t last_feed = before.rfind('\n');
  const std::string_view tail =
      last_feed == std::string_view::npos ? before : before.substr(last_feed + 1);
  return {line, 1 + base::utf8_length(tail)};
}

}  // namespace marlinth::config
