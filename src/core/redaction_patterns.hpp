#pragma once
// The patterns `redact` looks for (redact.hpp), in the order they are tried,
// each with the capture group whose text is replaced (0: the whole match).
// Compiled once per process on first use; shared read-only by all threads.

#include <array>
#include <cstddef>
#include <string_view>

#include <re2/re2.h>
#include <re2/set.h>

namespace marlinth::core::detail {

inline constexpr size_t kRedactionPatternCount = 18;

struct RedactionPattern {
  std::string_view name;
  const re2::RE2* regex;
  int group;
};

struct RedactionPatterns {
  std::array<RedactionPattern, kRedactionPatternCount> list;
  // All patterns at once, to skip those that cannot match a text with one
  // scan instead of one per pattern.
  const re2::RE2::Set* prescan;
};

const RedactionPatterns& redaction_patterns();

}  // namespace marlinth::core::detail
