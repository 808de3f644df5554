/*
 * Turns two tables of pattern templates into compiled RE2 objects: one for each pattern, plus a
 * set that tests all problem patterns in one pass. A template is rewritten twice on the way:
 * pattern_texts puts in the file-extension expression and keeps the result, then unicode_escapes
 * converts the escapes just before each compile. Both the expanded texts and the compiled table
 * are built once, on first use, and then shared. The text accessors need only the first step, so
 * they compile nothing.
 */
#include "vt/problem_patterns.hpp"

#include <array>
#include <string>

#include "logging/log_setup.hpp"

namespace marlinth::vt {

namespace {

// A file extension: a letter, then up to 15 more characters. Templates hold
// "{}" where it goes.
constexpr std::string_view kExtension = R"(\.[A-Za-z][A-Za-z0-9_+-]{0,15})";

// By id (ProblemPattern).
constexpr std::array<std::string_view, kProblemPatternCount> kProblemTexts = {
    R"(^\s*--> (?P<file>.+?):(?P<line>\d+):(?P<col>\d+)\s*$)",
    R"(^thread '[^']*'(?: \(\d+\))? panicked at (?P<file>[^\s:][^:]*):(?P<line>\d+):(?P<col>\d+):$)",
    R"(^thread '[^']*'(?: \(\d+\))? panicked at '(?P<msg>.*)', (?P<file>[^\s:][^:]*):(?P<line>\d+):(?P<col>\d+)$)",
    R"(^\s*(?P<file>(?:[A-Za-z]:[\\/])?[^:]*?{}):(?P<line>\d+):(?:(?P<col>\d+):)?\s*(?P<sev>(?i:fatal error|error|warning))(?:\[(?P<code>[^\]]+)\])?\s*:\s*(?P<msg>.*)$)",
    R"(^\s*(?P<file>(?:[A-Za-z]:[\\/])?[^:()]*?{})\((?P<line>\d+)(?:,(?P<col>\d+))?(?:,\d+,\d+)?\)\s*:\s*(?P<sev>(?i:fatal error|error|warning))\s*(?P<code>[A-Z]+\d+)?\s*:\s*(?P<msg>.*?)(?:\s+\[[^\]]*\])?$)",
    R"(^(?P<file>[^\s:][^:]*?{}):(?P<line>\d+):(?P<col>\d+) - (?P<sev>error|warning) (?P<code>TS\d+): (?P<msg>.*)$)",
    R"(^\s*(?P<file>[^\s:]+\.go):(?P<line>\d+):(?:(?P<col>\d+):)? (?P<msg>.+)$)",
    R"(^\s+(?P<file>[^\s:][^:]*?{}):(?P<line>\d+):(?P<col>\d+):$)",
    R"(^\s+(?P<line>\d+):(?P<col>\d+)\s+(?P<sev>error|warning)\s+(?P<msg>.+?)(?:\s{2,}(?P<code>[\w@/-]+))?$)",
    R"(^(?P<msg>[A-Za-z_][\w.]*(?:Error|Exception|Exit|Interrupt|Warning|Fault|Failure)(?::\s.*)?)$)",
    R"(^(?P<file>[^\s:]+\.py):(?P<line>\d+): (?P<msg>[A-Za-z_][\w.]*)$)",
    R"(^(?P<file>[^\s:]+\.pyi?):(?P<line>\d+):(?P<col>\d+): (?P<code>[A-Z]{1,4}\d{2,5}) (?:\[\*\] )?(?P<msg>.+)$)",
    R"(^(?P<file>[^\s:]+\.rb):(?P<line>\d+):(?P<col>\d+): (?P<sev>[CWERF]): (?:\[Correctable\] )?(?P<msg>.+)$)",
    R"(^(?P<file>[^\s:]+\.rb):(?P<line>\d+):(?:in [`'][^']*': )?(?P<msg>.+)$)",
    R"(^(?:PHP )?(?P<sev>Fatal error|Parse error|Warning|Notice|Deprecated):\s+(?P<msg>.*?) in (?P<file>\S+\.php)(?: on line |:)(?P<line>\d+)$)",
    R"(^\[(?P<sev>ERROR|WARNING)\]\s+(?P<file>(?:[A-Za-z]:)?[^\s:\[][^:\[]*?\.\w+):\[(?P<line>\d+),(?P<col>\d+)\]\s+(?P<msg>.*)$)",
    R"(^(?P<sev>e|w): (?:file://)?(?P<file>\S+?\.kts?):(?P<line>\d+):(?P<col>\d+):? (?P<msg>.*)$)",
    R"(^(?P<sev>e|w): (?P<file>\S+\.kts?): \((?P<line>\d+), (?P<col>\d+)\): (?P<msg>.*)$)",
    R"(^CMake (?P<sev>Error|Warning)(?: \(dev\))? at (?P<file>[^:]+):(?P<line>\d+) \([^)]*\):$)",
    R"(^\s*\u{276f} (?P<file>[^\s:][^:]*?{}):(?P<line>\d+):(?P<col>\d+)$)",
};

// By id (AuxPattern).
constexpr std::array<std::string_view, kAuxPatternCount> kAuxTexts = {
    R"(^(?:(?P<sev>error|warning)(?:\[(?P<code>[^\]]+)\])?|(?P<lint>[A-Z]{1,4}\d{2,5})(?: \[\*\])?):?\s+(?P<msg>.+)$)",
    R"(^\s*(?:\u{2718}|X|\u{25b2})\s*\[(?P<sev>ERROR|WARNING)\]\s+(?P<msg>.+?)(?:\s+\[plugin [^\]]*\])?$)",
    R"re(^\s+File "(?P<file>[^"]+)", line (?P<line>\d+))re",
    R"(^\s*(?P<msg>(?:[A-Z]\w*)?Error: .+)$)",
    R"(^(?P<file>(?:[A-Za-z]:)?[\\/]?[^\s:][^:]*{})$)",
};

// The Unicode White_Space characters RE2 can name, and word characters as
// Unicode defines them.
constexpr std::string_view kSpaceClass = R"(\pZ\t\n\v\f\r\x{85})";
// Like kSpaceClass, written without brackets, because unicode_escapes adds them only outside a
// class.
constexpr std::string_view kWordClass = R"(\pL\pM\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D})";
// A single class needs no brackets, so it can go anywhere as it is.
constexpr std::string_view kDigitClass = R"(\p{Nd})";

// Built-in patterns are matched against single logical lines; the set holds
// twenty Unicode-heavy patterns, whose automaton needs more than RE2's
// default budget to stay fast.
constexpr int64_t kPatternMemory = 8 << 20;
// The set gets 64 MiB, each single pattern 8 MiB.
constexpr int64_t kSetMemory = 64 << 20;

// Replaces the first "{}" only, so a template can hold one at most. Repeat counts such as {1,4}
// are not mistaken for it, and a text without a placeholder comes back unchanged.
std::string with_extension(std::string_view text) {
  std::string out(text);
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, kExtension);
  return out;
}

// Owns the expanded strings; the views given out by the text accessors point into them.
struct PatternTexts {
  std::array<std::string, kProblemPatternCount> problem;
  std::array<std::string, kAuxPatternCount> aux;
};

// The table is never destroyed: a scan on a thread that outlives `main` (the
// session's "problems" thread is detached) must not find it gone at exit.
const PatternTexts& pattern_texts() {
  static const PatternTexts& texts = *new PatternTexts([] {
    PatternTexts built;
    for (std::size_t i = 0; i < kProblemPatternCount; ++i)
      built.problem[i] = with_extension(kProblemTexts[i]);
    for (std::size_t i = 0; i < kAuxPatternCount; ++i) built.aux[i] = with_extension(kAuxTexts[i]);
    return built;
  }());
  return texts;
}

RE2::Options pattern_options(int64_t memory) {
  RE2::Options options;
  // RE2's own logging is off because compile_one reports a failure through the logger.
  options.set_log_errors(false);
  options.set_max_mem(memory);
  return options;
}

// A pattern that fails leaves null in its slot and the others still work, unlike in compile_set,
// where one failure loses the whole set.
std::unique_ptr<RE2> compile_one(const std::string& text) {
  auto re = std::make_unique<RE2>(unicode_escapes(text), pattern_options(kPatternMemory));
  if (re->ok()) return re;
  logging::logger("vt::problems")->warn("a problem pattern does not compile: {}", re->error());
  return nullptr;
}

std::unique_ptr<RE2::Set> compile_set(const PatternTexts& texts) {
  // UNANCHORED adds no anchors, as the problem patterns bring their own ^ and $.
  auto set = std::make_unique<RE2::Set>(pattern_options(kSetMemory), RE2::UNANCHORED);
  for (const auto& text : texts.problem) {
    std::string error;
    // Ids must stay positions, so one pattern that fails spoils the set.
    if (set->Add(unicode_escapes(text), &error) < 0) return nullptr;
  }
  // A set cannot be matched before Compile, which fails when the memory budget is too small.
  if (!set->Compile()) return nullptr;
  return set;
}

// Problem patterns are compiled twice on purpose: the set only tells which ids match, and the
// single RE2 is needed to get at the named groups. The auxiliary patterns stay out of the set.
ProblemPatterns build_patterns() {
  const PatternTexts& texts = pattern_texts();
  ProblemPatterns built;
  for (std::size_t i = 0; i < kProblemPatternCount; ++i)
    built.problem[i] = compile_one(texts.problem[i]);
  for (std::size_t i = 0; i < kAuxPatternCount; ++i) built.aux[i] = compile_one(texts.aux[i]);
  built.set = compile_set(texts);
  return built;
}

}  // namespace

// A single pass over the text that tracks whether it is inside a bracketed class, since a
// replacement needs its own brackets only outside one: \s+ becomes [...]+, while [^\s:] takes in
// just the members and keeps its own negation.
std::string unicode_escapes(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() * 2);
  bool in_class = false;
  auto put_class = [&](std::string_view inner, bool negated) {
    if (in_class) {
      out += inner;
      return;
    }
    out += negated ? "[^" : "[";
    out += inner;
    out += ']';
  };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A lone backslash at the end has nothing to escape and is copied.
    if (c != '\\' || i + 1 == pattern.size()) {
      if (c == '[' && !in_class) {
        in_class = true;
      } else if (c == ']' && in_class) {
        // The first unescaped ']' ends the class, so a literal one inside must be written \], as
        // in [^\]]+.
        in_class = false;
      }
      out += c;
      continue;
    }
    // Taking both characters of an escape at once keeps \[ and \] from changing in_class.
    const char next = pattern[++i];
    if (next == 's') {
      put_class(kSpaceClass, false);
    } else if (next == 'S' && !in_class) {
      // Inside a class \S is copied unchanged: a negated set cannot be spliced in as a list of
      // members.
      put_class(kSpaceClass, true);
    } else if (next == 'd') {
      out += kDigitClass;
    } else if (next == 'w') {
      put_class(kWordClass, false);
    } else if (next == 'u' && i + 1 < pattern.size() && pattern[i + 1] == '{') {
      out += "\\x";
    } else {
      out += c;
      out += next;
    }
  }
  return out;
}

const ProblemPatterns& problem_patterns() {
  // The initialiser runs once even if several threads arrive together; the others wait until the
  // table is complete.
  static const ProblemPatterns& patterns = *new ProblemPatterns(build_patterns());
  return patterns;
}

// Goes through ProblemHint so that whole lines and lines in parts get the same answer. "all tests
// passed" is ruled out, while "KeyboardInterrupt", anything with a colon and even an empty line
// are not.
bool may_hold_a_problem(std::string_view line) {
  ProblemHint hint;
  hint.add(line);
  return hint.may_hold_a_problem();
}

// The id is used as an index without a check. The view stays valid for the whole process and shows
// the escapes as written, before unicode_escapes.
std::string_view problem_pattern_text(ProblemPattern id) {
  return pattern_texts().problem[static_cast<std::size_t>(id)];
}

std::string_view aux_pattern_text(AuxPattern id) {
  return pattern_texts().aux[static_cast<std::size_t>(id)];
}

}  // namespace marlinth::vt
