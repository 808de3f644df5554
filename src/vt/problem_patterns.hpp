#pragma once
// The built-in patterns that recognise problems in command output: compiler
// errors and warnings, lint findings, failed tests and uncaught exceptions.
//
// The table is fixed. Each problem pattern has an id (its position, which is
// also the order in which matches are tried); the auxiliary patterns are only
// matched against lines around a problem line. Everything is compiled once,
// on first use, shared read-only by every thread, and kept until the process
// ends (threads still scanning at exit find it there).
//
// The patterns are written with the usual escapes for white space, digits
// and word characters. RE2's own `\s`, `\d` and `\w` are ASCII only, so the
// table is rewritten into Unicode classes before it is compiled
// (`unicode_escapes`).

#include <re2/re2.h>
#include <re2/set.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace marlinth::vt {

enum class ProblemPattern : uint8_t {
  RustLocation = 0,  // "  --> file:line:col" under a compiler diagnostic header
  ThreadPanic = 1,
  ThreadPanicOld = 2,
  GccClang = 3,
  Msvc = 4,
  TypeScript = 5,
  Go = 6,
  EsbuildLocation = 7,
  EslintLine = 8,
  PythonException = 9,
  PytestLocation = 10,
  Flake8 = 11,
  RuboCop = 12,
  RubyError = 13,
  Php = 14,
  Maven = 15,
  Kotlin = 16,
  KotlinOld = 17,
  CMake = 18,
  VitestLocation = 19,
};
inline constexpr std::size_t kProblemPatternCount = 20;

enum class AuxPattern : uint8_t {
  DiagnosticHeader = 0,  // "error[E0308]: ..." above a "-->" line
  EsbuildHeader = 1,
  PythonFrame = 2,
  TestErrorMessage = 3,
  EslintFileHeader = 4,
};
inline constexpr std::size_t kAuxPatternCount = 5;

struct ProblemPatterns {
  // Null where a pattern failed to compile (the built-in table never does).
  std::array<std::unique_ptr<RE2>, kProblemPatternCount> problem;
  std::array<std::unique_ptr<RE2>, kAuxPatternCount> aux;
  // Every problem pattern at once, by id; null when the set could not be
  // built, and then nothing is found.
  std::unique_ptr<RE2::Set> set;

  const RE2* get(ProblemPattern id) const { return problem[static_cast<std::size_t>(id)].get(); }
  const RE2* get(AuxPattern id) const { return aux[static_cast<std::size_t>(id)].get(); }
};

// The compiled table, built on the first call.
const ProblemPatterns& problem_patterns();

// False only for a line no problem pattern can match, told without running
// the set: every pattern but the uncaught exception's needs a ':', and that
// one a line that is a single word. Most output is prose or code without a
// colon, and this spares it the automaton.
bool may_hold_a_problem(std::string_view line);

// may_hold_a_problem of a line given in parts (the rows of a wrapped line),
// told without joining them.
class ProblemHint {
 public:
  void add(std::string_view part) {
    colon_ = colon_ || part.find(':') != std::string_view::npos;
    space_ = space_ || part.find(' ') != std::string_view::npos;
  }
  bool may_hold_a_problem() const { return colon_ || !space_; }

 private:
  bool colon_ = false;
  bool space_ = false;
};

// The pattern texts as written in the table, with the file-extension
// expression already in place (for tests and the benchmark).
std::string_view problem_pattern_text(ProblemPattern id);
std::string_view aux_pattern_text(AuxPattern id);

// `\s`, `\S`, `\d` and `\w` as the Unicode classes they stand for, and
// `\u{...}` as `\x{...}`; inside a bracketed class the replacement goes in
// without its own brackets. Every other escape is kept as it is.
std::string unicode_escapes(std::string_view pattern);

}  // namespace marlinth::vt
