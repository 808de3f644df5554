#pragma once
// The rules every user or client pattern is compiled under, in one place so
// the settings loader refuses exactly what the terminal could not run.
//
// Patterns are RE2 expressions: their `\d`, `\w`, `\s` and `\b` are ASCII
// only. A compiled program is limited in size, and groups may not nest deeper
// than `kPatternMaxNesting`, checked before RE2 sees the pattern.

#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace marlinth::config {

// A pattern runs over every finished line of output or the whole scrollback;
// a compiled program above this size would slow every pane down.
inline constexpr int64_t kPatternMaxMemory = 1 << 20;
// RE2's parser recurses per group when a program is built and freed, so
// thousands of nested groups would exhaust the stack. No real pattern nests
// anywhere near this deep.
inline constexpr std::size_t kPatternMaxNesting = 250;

enum class PatternFault : uint8_t {
  TooDeep,   // groups nest deeper than kPatternMaxNesting
  Syntax,    // RE2 refused the pattern
  TooLarge,  // the compiled program exceeds its memory limit
};

struct PatternError {
  PatternFault fault = PatternFault::Syntax;
  std::string text;  // one line for the user, without a leading "error: "
};

enum class Literal : uint8_t { No, Yes };
enum class CaseSensitive : uint8_t { No, Yes };
enum class MultiLine : uint8_t { No, Yes };

struct PatternOptions {
  Literal literal = Literal::No;
  CaseSensitive case_sensitive = CaseSensitive::Yes;
  MultiLine multi_line = MultiLine::No;
  int64_t max_memory = kPatternMaxMemory;
};

// How deep the groups of `pattern` nest, ignoring escaped characters and
// character classes.
std::size_t group_nesting(std::string_view pattern);

// RE2's options for `options`, errors not logged (callers report them).
RE2::Options re2_options(const PatternOptions& options);

// Compiles `pattern` under the rules above. A literal is quoted first, so
// every character matches itself.
[[nodiscard]] std::expected<std::unique_ptr<RE2>, PatternError> compile_pattern(
    std::string_view pattern, const PatternOptions& options);

// The error of a compiled RE2 that is not ok(), as `compile_pattern` words it.
PatternError pattern_error(const RE2& compiled, int64_t max_memory);

}  // namespace marlinth::config
