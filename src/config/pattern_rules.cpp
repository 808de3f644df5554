// Compiling user and client patterns under one set of limits.

#include "config/pattern_rules.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace marlinth::config {

namespace {

// The last line of RE2's error text, without a final line break or a
// leading "error: ".
std::string short_reason(std::string_view text) {
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  if (const std::size_t feed = text.rfind('\n'); feed != std::string_view::npos) {
    text.remove_prefix(feed + 1);
  }
  while (text.starts_with("error: ")) text.remove_prefix(7);
  if (text.empty()) return "invalid pattern";
  return std::string(text);
}

}  // namespace

std::size_t group_nesting(std::string_view pattern) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      ++i;
    } else if (in_class) {
      if (c == ']') in_class = false;
    } else if (c == '[') {
      in_class = true;
      // A "]" right after "[" or "[^" is a member, not the end.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
    } else if (c == '(') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ')' && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

RE2::Options re2_options(const PatternOptions& options) {
  RE2::Options re2;
  re2.set_max_mem(options.max_memory);
  re2.set_log_errors(false);
  re2.set_case_sensitive(options.case_sensitive == CaseSensitive::Yes);
  return re2;
}

PatternError pattern_error(const RE2& compiled, int64_t max_memory) {
  if (compiled.error_code() == RE2::ErrorPatternTooLarge) {
    return {PatternFault::TooLarge,
            fmt::format("Compiled regex exceeds size limit of {} bytes.", max_memory)};
  }
  return {PatternFault::Syntax, short_reason(compiled.error())};
}

std::expected<std::unique_ptr<RE2>, PatternError> compile_pattern(std::string_view pattern,
                                                                  const PatternOptions& options) {
  std::string text =
      options.literal == Literal::Yes ? RE2::QuoteMeta(pattern) : std::string(pattern);
  if (options.literal == Literal::No && group_nesting(text) > kPatternMaxNesting) {
    return std::unexpected(PatternError{
        PatternFault::TooDeep, fmt::format("groups nest more than {} deep", kPatternMaxNesting)});
  }
  // RE2 has no multi-line switch outside POSIX syntax; the flag group is
  // the same thing and opens no group. RE2 quotes the pattern in its error
  // texts, so callers that show errors leave this off.
  if (options.multi_line == MultiLine::Yes) text.insert(0, "(?m)");
  auto compiled = std::make_unique<RE2>(text, re2_options(options));
  if (!compiled->ok()) return std::unexpected(pattern_error(*compiled, options.max_memory));
  return compiled;
}

}  // namespace marlinth::config
