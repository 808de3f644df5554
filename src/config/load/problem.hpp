#pragma once
// A problem found while loading the settings: loading never fails as a whole,
// so everything wrong in the settings file, its includes or the policy file
// becomes one of these and the load goes on.
//
// Positions count lines and columns from 1; a column counts characters
// (Unicode scalar values), not bytes, so a tab or an "é" is one column.
// `file` is the path as the reader received it, never made canonical.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace marlinth::config {

enum class Severity : uint8_t { Error, Warning };

// "error" or "warning".
std::string_view severity_word(Severity severity);

struct ConfigProblem {
  // (line, column), both from 1; none for a problem of a whole file.
  std::optional<std::pair<uint64_t, uint64_t>> position;
  std::filesystem::path file;
  std::string message;
  // The dotted setting key, top-level key or list name it is about.
  std::optional<std::string> key;
  Severity severity = Severity::Error;

  friend bool operator==(const ConfigProblem&, const ConfigProblem&) = default;
};

// The one-line form "{file}:{line}:{column}: {severity}: {message}", or
// "{file}: {severity}: {message}" without a position. A path that is not
// valid UTF-8 shows U+FFFD for its ill-formed bytes; nothing in the message
// is escaped.
std::string to_string(const ConfigProblem& problem);

// The line and column of a byte offset into `text`; offsets past the end
// count as the end. A carriage return before a line feed belongs to the line
// it ends.
std::pair<uint64_t, uint64_t> line_and_column(std::string_view text, size_t offset);

}  // namespace marlinth::config
