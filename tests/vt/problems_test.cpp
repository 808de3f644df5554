// Problem patterns and `find_problems`: each pattern against a line the tool
// it is for really prints, then the scan's own rules (waiting for lines not
// yet printed, wrapped lines, ranges, limits).

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "vt/problem_patterns.hpp"
#include "vt/problems.hpp"

namespace marlinth::vt {
namespace {

// Rows from absolute line `first` on; a row ending in "\\" is wrapped (the
// backslash is not part of its text).
TextLines rows_of(const std::vector<std::string>& rows, uint64_t first = 0) {
  // `first_line` is the absolute number of `lines[0]`, so row i of the input stands at absolute
  // line `first + i`. Scan ranges, anchor lines and resume lines are in these absolute numbers.
  TextLines text;
  text.first_line = first;
  for (const auto& row : rows) {
    LineText line;
    // The marker sits on the row that continues, not on the continuation: "ab\\" followed by "c"
    // is the one line "abc". A test line whose real text ends in a backslash can't be written this
    // way.
    line.wrapped = row.ends_with('\\');
    line.text = line.wrapped ? row.substr(0, row.size() - 1) : row;
    text.lines.push_back(std::make_shared<const LineText>(std::move(line)));
  }
  return text;
}

// The range covers all the rows and the last argument says the output is finished, so the final
// line is decided at once instead of being held back for more text. Numbering starts at 0, which
// lets callers compare anchor lines with indexes into `rows`.
ProblemScan scan_all(const std::vector<std::string>& rows) {
  return find_problems(rows_of(rows), 0, rows.size(), true);
}

// The part of a problem that the tables spell out. The anchor line is left out and checked
// separately where it matters. `sev` is 0 for errors and 1 for warnings and style remarks; `col`
// stays empty when the tool prints no column or prints 0.
struct ExpectedProblem {
  std::string file;
  uint32_t line = 0;
  std::optional<uint32_t> col;
  uint8_t sev = 0;
  std::string msg;
};

// Compares in order, so the scan must report problems in the order the output holds them. A size
// mismatch ends only this helper, not the calling test; it has to stop here because the loop
// indexes `found` by the positions of `expected`.
void expect_problems(const std::vector<core::Problem>& found,
                     const std::vector<ExpectedProblem>& expected) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(found[i].file, expected[i].file);
    EXPECT_EQ(found[i].line, expected[i].line);
    EXPECT_EQ(found[i].col, expected[i].col);
    EXPECT_EQ(found[i].sev, expected[i].sev);
    EXPECT_EQ(found[i].msg, expected[i].msg);
  }
}

// One sample for one pattern. `pattern` serves twice: it picks the single expression to try, and
// its number is the id that the combined set must report.
struct PatternCase {
  const char* name;
  ProblemPattern pattern;
  std::vector<std::string> output;  // the pattern's own line is the last...
  ExpectedProblem expected;
  std::size_t lines_after = 0;  // ...but for these lines of message under it
};

// Where a tool spreads a problem over several lines, `output` includes the header or message lines
// the scan has to join to the pattern's own line. An expected message is therefore often
// assembled: "mismatched types" and "E0308" from the rustc header become "mismatched types
// (E0308)". Each entry yields one problem except the eslint one, which yields two and describes
// the second.
const std::vector<PatternCase> kPatternCases = {
    {"rustc location under its header",
     ProblemPattern::RustLocation,
     {"error[E0308]: mismatched types", "  --> src/main.rs:3:5"},
     {"src/main.rs", 3, 5, 0, "mismatched types (E0308)"}},
    {"panic, message on the next line",
     ProblemPattern::ThreadPanic,
     {"thread 'main' panicked at src/main.rs:2:5:", "explicit panic"},
     {"src/main.rs", 2, 5, 0, "explicit panic"},
     1},
    {"panic, older form",
     ProblemPattern::ThreadPanicOld,
     {"thread 'main' panicked at 'explicit panic', src/main.rs:2:5"},
     {"src/main.rs", 2, 5, 0, "explicit panic"}},
    {"gcc warning",
     ProblemPattern::GccClang,
     {"a.c:10:2: warning: unused variable 'x' [-Wunused-variable]"},
     {"a.c", 10, 2, 1, "unused variable 'x' [-Wunused-variable]"}},
    {"msvc error",
     ProblemPattern::Msvc,
     {R"(C:\src\main.cpp(12,5): error C2065: 'x': undeclared identifier [C:\proj\app.vcxproj])"},
     {R"(C:\src\main.cpp)", 12, 5, 0, "'x': undeclared identifier (C2065)"}},
    {"tsc error",
     ProblemPattern::TypeScript,
     {"src/app.ts:4:7 - error TS2322: Type 'string' is not assignable to type 'number'."},
     {"src/app.ts", 4, 7, 0, "Type 'string' is not assignable to type 'number'. (TS2322)"}},
    {"go build",
     ProblemPattern::Go,
     {"./main.go:5:2: undefined: fmt.Printn"},
     {"./main.go", 5, 2, 0, "undefined: fmt.Printn"}},
    {"esbuild location under its header",
     ProblemPattern::EsbuildLocation,
     {"\u2718 [ERROR] Could not resolve \"lodash\"", "", "    src/index.ts:1:14:"},
     {"src/index.ts", 1, 14, 0, "Could not resolve \"lodash\""}},
    {"eslint line under its file",
     ProblemPattern::EslintLine,
     {"/home/u/app/src/index.js",
      "  1:7  error  'x' is assigned a value but never used  no-unused-vars",
      "  2:1  warning  Unexpected console statement  no-console"},
     {"/home/u/app/src/index.js", 2, 1, 1, "Unexpected console statement (no-console)"}},
    {"python traceback",
     ProblemPattern::PythonException,
     {"Traceback (most recent call last):", "  File \"/tmp/t.py\", line 4, in <module>", "    f()",
      "  File \"/tmp/t.py\", line 2, in f", "    raise ValueError(\"bad\")", "ValueError: bad"},
     {"/tmp/t.py", 2, std::nullopt, 0, "ValueError: bad"}},
    {"pytest location under its E lines",
     ProblemPattern::PytestLocation,
     {"    def test_x():", ">       assert 1 == 2", "E       assert 1 == 2", "",
      "tests/test_x.py:12: AssertionError"},
     {"tests/test_x.py", 12, std::nullopt, 0, "AssertionError: assert 1 == 2"}},
    {"flake8 warning",
     ProblemPattern::Flake8,
     {"x.py:3:1: W291 trailing whitespace"},
     {"x.py", 3, 1, 1, "trailing whitespace (W291)"}},
    {"rubocop convention",
     ProblemPattern::RuboCop,
     {"app.rb:3:5: C: [Correctable] Style/StringLiterals: Prefer single-quoted strings"},
     {"app.rb", 3, 5, 1, "Style/StringLiterals: Prefer single-quoted strings"}},
    {"ruby error",
     ProblemPattern::RubyError,
     {"app.rb:2:in `foo': undefined local variable or method `x' for main (NameError)"},
     {"app.rb", 2, std::nullopt, 0, "undefined local variable or method `x' for main (NameError)"}},
    {"php parse error",
     ProblemPattern::Php,
     {"PHP Parse error:  syntax error, unexpected end of file in /var/www/index.php on line 7"},
     {"/var/www/index.php", 7, std::nullopt, 0, "syntax error, unexpected end of file"}},
    {"maven error",
     ProblemPattern::Maven,
     {"[ERROR] /home/u/p/src/main/java/App.java:[10,5] cannot find symbol"},
     {"/home/u/p/src/main/java/App.java", 10, 5, 0, "cannot find symbol"}},
    {"kotlin error",
     ProblemPattern::Kotlin,
     {"e: file:///home/u/p/src/Main.kt:3:5 Unresolved reference: foo"},
     {"/home/u/p/src/Main.kt", 3, 5, 0, "Unresolved reference: foo"}},
    {"kotlin warning, older form",
     ProblemPattern::KotlinOld,
     {"w: /home/u/p/Main.kt: (3, 5): Parameter 'x' is never used"},
     {"/home/u/p/Main.kt", 3, 5, 1, "Parameter 'x' is never used"}},
    {"cmake error, message on the next line",
     ProblemPattern::CMake,
     {"CMake Error at CMakeLists.txt:3 (project):", "  No CMAKE_CXX_COMPILER could be found."},
     {"CMakeLists.txt", 3, std::nullopt, 0, "No CMAKE_CXX_COMPILER could be found."},
     1},
    {"vitest location under its message",
     ProblemPattern::VitestLocation,
     {"AssertionError: expected 1 to be 2 // Object.is equality", "",
      " \u276f test/sum.test.ts:5:15"},
     {"test/sum.test.ts", 5, 15, 0, "AssertionError: expected 1 to be 2 // Object.is equality"}},
};

// A null pointer stands for an expression that did not compile. The later tests dereference these
// pointers without checking, so this test is the one that points at a broken expression directly.
TEST(ProblemPatterns, EveryPatternCompilesAloneAndInTheSet) {
  const ProblemPatterns& patterns = problem_patterns();
  for (const auto& re : patterns.problem) EXPECT_NE(re, nullptr);
  for (const auto& re : patterns.aux) EXPECT_NE(re, nullptr);
  EXPECT_NE(patterns.set, nullptr);
}

// Takes each sample through three stages: the pattern alone on its own line, the combined set on
// the same line, and the full scan over the whole output. A failure then shows whether the
// expression, the set or the gathering of surrounding lines is at fault.
TEST(ProblemPatterns, EachFindsItsProblemInARealLine) {
  const ProblemPatterns& patterns = problem_patterns();
  for (const auto& c : kPatternCases) {
    SCOPED_TRACE(c.name);
    // Counts back from the end past the message lines. The newer panic form has 2 lines with 1
    // after its location, giving index 2 - 1 - 1 = 0; the rustc case has none after it, giving 2 -
    // 1 - 0 = 1.
    const std::size_t own_index = c.output.size() - 1 - c.lines_after;
    const std::string& own = c.output[own_index];
    EXPECT_TRUE(RE2::PartialMatch(own, *patterns.get(c.pattern)));
    std::vector<int> ids;
    // The set reports a match as the number the expression got when it was added, so patterns must
    // be added in the order of the `ProblemPattern` values. A value inserted in only one of the
    // two places would shift the ids and fail here.
    ASSERT_TRUE(patterns.set->Match(own, &ids));
    // Looks for the id among those found and does not demand it be the only one: several patterns
    // may match the same line, and choosing between them is the scan's work.
    EXPECT_NE(std::ranges::find(ids, static_cast<int>(c.pattern)), ids.end());

    const ProblemScan scan = scan_all(c.output);
    // The eslint sample holds two problem lines under one file header, which makes the second
    // reach the header past a sibling. `back()` below is then the line the case describes.
    ASSERT_EQ(scan.problems.size(), c.pattern == ProblemPattern::EslintLine ? 2u : 1u);
    expect_problems({scan.problems.back()}, {c.expected});
    EXPECT_EQ(scan.problems.back().anchor_line, own_index);
    EXPECT_TRUE(scan.any_output);
    // With finished output nothing is left undecided, so the next scan would begin just past the
    // last line.
    EXPECT_EQ(scan.resume_line, c.output.size());
  }
}

// Lines the scan never hands to the set must be lines the set would find
// nothing in: here real tool lines, the same with their colons taken out or
// turned into spaces, and lines made to look like problems without a colon.
TEST(ProblemPatterns, LinesPassedOverWithoutTheSetMatchNoPattern) {
  // Checks `may_hold_a_problem` in the direction that matters. If it says yes needlessly, a set
  // match is wasted; if it says no wrongly, a problem is lost.
  const RE2::Set& set = *problem_patterns().set;
  std::vector<std::string> lines = {
      "ValueError bad",
      "src/main.rs 3 5",
      "  --> src/main.rs 3 5",
      "thread 'main' panicked at src/main.rs",
      "a.c(10) error C2065 'x' undeclared",
      "KeyboardInterrupt ",
      " KeyboardInterrupt",
      "CMake Error at CMakeLists.txt (project)",
      "[ERROR] /home/u/App.java [10,5] cannot find symbol",
      "static that thread word window return with could include many screen",
  };
  for (const auto& c : kPatternCases) lines.insert(lines.end(), c.output.begin(), c.output.end());
  for (const char* fixture :
       {"clang", "cmake", "flake8", "gcc", "make", "panic", "pytest", "python", "rustc"}) {
    std::ifstream in(std::string(MARLINTH_SOURCE_DIR "/tests/vt/problem_fixtures/") + fixture +
                     ".txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  // The bound is fixed before the loop because the loop appends to the same vector; testing
  // `lines.size()` instead would never end.
  const std::size_t recorded = lines.size();
  for (std::size_t i = 0; i < recorded; ++i) {
    // Both variants are copied out before either is appended, as `push_back` may move the strings
    // and leave a reference into `lines` dangling. From "a.c:3:1: x" they are "a.c31 x" and "a.c 3
    // 1  x", one with the fields run together and one with them kept apart.
    std::string without = lines[i];
    std::erase(without, ':');
    std::string spaced = lines[i];
    std::ranges::replace(spaced, ':', ' ');
    lines.push_back(std::move(without));
    lines.push_back(std::move(spaced));
  }
  std::size_t passed_over = 0;
  for (const auto& line : lines) {
    // Lines that do go to the set prove nothing here, so only the rejected ones are matched.
    if (may_hold_a_problem(line)) continue;
    ++passed_over;
    std::vector<int> ids;
    EXPECT_FALSE(set.Match(line, &ids)) << line;
  }
  // Keeps the test from passing emptily. There are now three times `recorded` lines, so more than
  // a third of them must have been rejected and really tried against the set.
  EXPECT_GT(passed_over, recorded);

  // A colon, or a single word, still goes to the set.
  for (const auto& c : kPatternCases)
    EXPECT_TRUE(may_hold_a_problem(c.output[c.output.size() - 1 - c.lines_after])) << c.name;
  // An exception raised without a message prints its bare name, with neither colon nor space, and
  // the set does match that. The same word with a space before or after it is among the rejected
  // lines above.
  EXPECT_TRUE(may_hold_a_problem("KeyboardInterrupt"));
  std::vector<int> ids;
  EXPECT_TRUE(set.Match("KeyboardInterrupt", &ids));
}

// RE2 reads `\s`, `\d` and `\w` as ASCII only, so a no-break space or an accented letter would not
// match. The patterns are rewritten to explicit Unicode classes before RE2 sees them.
TEST(ProblemPatterns, EscapesBecomeUnicodeClasses) {
  struct EscapeCase {
    const char* pattern;
    const char* rewritten;
  };
  const EscapeCase cases[] = {
      {R"(\s+)", R"([\pZ\t\n\v\f\r\x{85}]+)"},
      {R"([^\s:])", R"([^\pZ\t\n\v\f\r\x{85}:])"},
      {R"(\S+)", R"([^\pZ\t\n\v\f\r\x{85}]+)"},
      {R"(\d)", R"(\p{Nd})"},
      {R"([\w@/-])", R"([\pL\pM\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D}@/-])"},
      {R"(\w)", R"([\pL\pM\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D}])"},
      {R"(\u{276f} \[\])", R"(\x{276f} \[\])"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode_escapes(c.pattern), c.rewritten) << c.pattern;
}

// `expected` is the complete list for the output, so an empty one demands that nothing be found.
struct ProblemScanCase {
  const char* name;
  std::vector<std::string> output;
  std::vector<ExpectedProblem> expected;
};

// The output of real tools, recorded from the programs themselves (as
// tests/vt/problem_fixtures/*.txt), with every problem it holds.
struct FixtureCase {
  // Doubles as the base name of the fixture file and as the label in failure messages.
  const char* name;
  std::vector<ExpectedProblem> expected;
};

TEST(FindProblems, RecordedToolOutput) {
  const std::vector<FixtureCase> cases = {
      {"gcc",
       {{"bad.c", 2, 10, 0, "\u2018missing_name\u2019 undeclared (first use in this function)"}}},
      {"clang", {{"bad.c", 2, 10, 0, "use of undeclared identifier 'missing_name'"}}},
      // make's "*** [Makefile:2: all] Error 1" is make's, not a source's.
      {"make",
       {{"bad.c", 2, 10, 0, "\u2018missing_name\u2019 undeclared (first use in this function)"}}},
      {"python", {{"/tmp/sp-rec/t.py", 2, {}, 0, "ValueError: bad value"}}},
      {"pytest", {{"test_x.py", 2, {}, 0, "AssertionError: assert 1 == 2"}}},
      {"flake8",
       {{"x.py", 1, 1, 0, "'os' imported but unused (F401)"},
        {"x.py", 2, 2, 0, "missing whitespace around operator (E225)"},
        {"x.py", 2, 4, 1, "trailing whitespace (W291)"}}},
      {"cmake", {{"CMakeLists.txt", 1, {}, 0, "no way"}}},
      {"rustc", {{"bad.rs", 2, 18, 0, "mismatched types (E0308)"}}},
      {"panic", {{"panic.rs", 3, 21, 0, "index out of bounds: the len is 0 but the index is 3"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fixture lines go through `rows_of` like any others, so a recorded line ending in a backslash
    // would count as wrapped.
    std::vector<std::string> rows;
    std::ifstream in(std::string(MARLINTH_SOURCE_DIR "/tests/vt/problem_fixtures/") + c.name +
                     ".txt");
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    // A fixture that can't be opened reads as no lines at all. Stopping here reports that
    // directly, rather than as missing problems.
    ASSERT_FALSE(rows.empty());
    const ProblemScan scan = scan_all(rows);
    expect_problems(scan.problems, c.expected);
  }
}

TEST(FindProblems, LinesThatLookLikeProblemsAndAreNot) {
  // Near misses are paired with their closest accepted neighbours. A line number must be from 1 to
  // 4294967295: 0 and 4294967296, one more than 32 bits hold, drop the whole problem. A column of
  // 0 drops only the column. The last two cases show a message continued below: blank lines are
  // skipped, and a bracketed flag already read is put after the text that follows, giving
  // "something odd [-Wfoo]".
  const std::vector<ProblemScanCase> cases = {
      {"a location after an unrelated line", {"compiling", "  --> src/main.rs:3:5"}, {}},
      {"line 0", {"a.c:0:1: error: bad"}, {}},
      {"a line past 32 bits", {"a.c:4294967296:1: error: bad"}, {}},
      {"the largest line", {"a.c:4294967295: error: bad"}, {{"a.c", 4294967295u, {}, 0, "bad"}}},
      {"column 0 is no column", {"a.c:3:0: error: bad"}, {{"a.c", 3, {}, 0, "bad"}}},
      {"grep -n over C files", {"main.c:12:  int error = 0;", "util.c:3:#include <stdio.h>"}, {}},
      {"make's own failure",
       {"make: *** [Makefile:2: all] Error 1", "make[1]: *** [build] Error 2"},
       {}},
      {"a frame of <string> is passed over",
       {"Traceback (most recent call last):", "  File \"/tmp/t.py\", line 9, in <module>",
        "  File \"<string>\", line 1, in <module>", "KeyError: 'k'"},
       {{"/tmp/t.py", 9, {}, 0, "KeyError: 'k'"}}},
      {"flake8 error",
       {"x.py:3:1: E501 line too long"},
       {{"x.py", 3, 1, 0, "line too long (E501)"}}},
      {"quotes around the file go",
       {"error: bad", "  --> 'src/a b.rs':3:5"},
       {{"src/a b.rs", 3, 5, 0, "bad"}}},
      {"a message on the next line after a blank one",
       {"a.c:1:1: error:", "", "   expected ';'"},
       {{"a.c", 1, 1, 0, "expected ';'"}}},
      {"a bracketed message goes after the next line",
       {"a.c:1:1: warning: [-Wfoo]", "something odd"},
       {{"a.c", 1, 1, 1, "something odd [-Wfoo]"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ProblemScan scan = scan_all(c.output);
    expect_problems(scan.problems, c.expected);
  }
}

// The Ruby error pattern takes any "file.rb:N:" line, so every grep hit in
// Ruby files is reported: a known cost of recognising Ruby's own errors.
TEST(FindProblems, GrepOverRubyFilesReportsEveryHit) {
  // Two of the three lines are reported; the README line has the same "file:N:" shape, but its
  // name does not end in ".rb". The blanks after the second colon are trimmed from the message.
  const ProblemScan scan =
      scan_all({"app.rb:12:  puts 'hi'", "lib/util.rb:3:def helper", "README.md:1:# app"});
  ASSERT_EQ(scan.problems.size(), 2u);
  EXPECT_EQ(scan.problems[0].file, "app.rb");
  EXPECT_EQ(scan.problems[0].msg, "puts 'hi'");
  EXPECT_EQ(scan.problems[1].file, "lib/util.rb");
  EXPECT_EQ(scan.problems[1].line, 3u);
}

TEST(FindProblems, MessagesAreCleanedAndCut) {
  const std::string long_message(400, 'm');
  // The cut keeps 300 characters and adds the ellipsis on top, so a 400-character message comes
  // out 301 characters long.
  ProblemScan scan = scan_all({"a.c:1: error: " + long_message});
  ASSERT_EQ(scan.problems.size(), 1u);
  EXPECT_EQ(scan.problems[0].msg, std::string(300, 'm') + "\u2026");

  // A tab becomes a space, which keeps the message on one line of even text.
  scan = scan_all({"a.c:1: error: one\ttwo"});
  ASSERT_EQ(scan.problems.size(), 1u);
  EXPECT_EQ(scan.problems[0].msg, "one two");
}

TEST(FindProblems, AFileNameOverTheLimitIsNoProblem) {
  // The limit is inclusive and covers the whole name, not just its folder. "/a.c" adds 4 bytes, so
  // the first name is 4 over the limit; dropping 4 bytes from the folder in the second makes it
  // exactly `kMaxProblemFileBytes` long, which is accepted.
  const std::string dir(kMaxProblemFileBytes, 'd');
  EXPECT_TRUE(scan_all({dir + "/a.c:1: error: bad"}).problems.empty());
  EXPECT_EQ(scan_all({dir.substr(4) + "/a.c:1: error: bad"}).problems.size(), 1u);
}

TEST(FindProblems, WrappedRowsAreOneLine) {
  const TextLines text = rows_of({"src/very/long/pa\\", "th.c:7:3: error: \\", "bad thing"}, 100);
  const ProblemScan scan = find_problems(text, 100, 103, true);
  ASSERT_EQ(scan.problems.size(), 1u);
  EXPECT_EQ(scan.problems[0].file, "src/very/long/path.c");
  EXPECT_EQ(scan.problems[0].msg, "bad thing");
  // A problem on a wrapped line is anchored to the first row of that line.
  EXPECT_EQ(scan.problems[0].anchor_line, 100u);

  // Starting inside the wrapped line: it was decided by an earlier call.
  const ProblemScan inside = find_problems(text, 101, 103, true);
  // Row 101 continues row 100, so the scan passes over the rest of that line instead of matching
  // the fragment "th.c:7:3: error: bad thing" as a problem of its own.
  EXPECT_TRUE(inside.problems.empty());
  EXPECT_EQ(inside.resume_line, 103u);
}

// Rows `width` bytes wide (never splitting a character) holding `lines`,
// each wrapped over as many rows as it needs; `starts` gets the row each
// line begins on.
TextLines wrapped_rows(const std::vector<std::string>& lines, std::size_t width,
                       std::vector<uint64_t>& starts) {
  std::vector<std::string> rows;
  for (const auto& line : lines) {
    // Recorded before any of the line's rows are added, so it is the index of its first row.
    // `starts` is appended to, and callers pass it in empty.
    starts.push_back(rows.size());
    std::size_t at = 0;
    // The body runs before the test so that an empty line still yields one empty row; otherwise
    // the lines after it would move up.
    do {
      // The end then moves forward past UTF-8 continuation bytes, so a row may be wider than
      // `width`: at width 1 a two-byte letter fills a row of 2 bytes. With plain text, "abcde" at
      // width 2 becomes "ab", "cd" and "e", the first two marked as wrapped.
      std::size_t end = std::min(line.size(), at + width);
      while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
      rows.push_back(line.substr(at, end - at) + (end < line.size() ? "\\" : ""));
      at = end;
    } while (at < line.size());
  }
  return rows_of(rows);
}

// A line told apart from its rows, without joining them, is decided as its
// joined text is: wherever the rows break, the same problems on the same
// lines, the same verdict on whether anything but blanks was printed.
TEST(FindProblems, WrappedLinesAreDecidedAsTheirJoinedText) {
  // Chosen for what a break could disturb: prose without a colon, a colon far from the start or at
  // the very end, a single word, lines of nothing but ASCII or Unicode blanks, multi-byte letters,
  // and problems that depend on lines above or below.
  const std::vector<std::vector<std::string>> outputs = {
      {"static that thread word window return with could include many screen but so part"},
      {"plain prose and then", "src/deep/path/main.c:12:7: error: expected ';' before '}'"},
      {"Traceback (most recent call last):", "  File \"/tmp/t.py\", line 2, in <module>",
       "    raise ValueError(\"bad value\")", "ValueError: bad value"},
      {"KeyboardInterrupt"},
      {"   \t  ", "\u3000\u00a0 \u2003", ""},
      {"\u00a0indented by a no-break space, no colon"},
      {"\u00e9\u00e8\u00ea\u00eb\u00e0\u00e2 a\u00ef\u00ee", "x"},
      {"  --> src/main.rs:3:5", "error[E0308]: mismatched types", "  --> src/main.rs:3:5"},
      {"a.c:1:1: error:", "", "the message on the next line"},
      {"words and words and words with the colon at the very end:"},
  };
  for (const auto& output : outputs) {
    std::vector<uint64_t> whole_starts;
    // A width of 1 << 20 bytes is more than any of these lines has, so each stays on one row and
    // the result is the reference. Its anchor lines are then plain indexes into `output`.
    const ProblemScan whole =
        find_problems(wrapped_rows(output, 1 << 20, whole_starts), 0, output.size(), true);
    for (const std::size_t width : {1, 2, 3, 5, 8, 13, 80}) {
      SCOPED_TRACE(::testing::Message() << output.front() << " at width " << width);
      std::vector<uint64_t> starts;
      const TextLines rows = wrapped_rows(output, width, starts);
      const ProblemScan scan = find_problems(rows, 0, rows.lines.size(), true);
      EXPECT_EQ(scan.any_output, whole.any_output);
      ASSERT_EQ(scan.problems.size(), whole.problems.size());
      for (std::size_t i = 0; i < whole.problems.size(); ++i) {
        core::Problem moved = whole.problems[i];
        moved.anchor_line = starts[whole.problems[i].anchor_line];
        EXPECT_EQ(scan.problems[i], moved);
      }
    }
  }
}

// The colon-and-space test on a line given in parts agrees with the test on
// the whole line, wherever the line is cut.
TEST(ProblemPatterns, ALineInPartsMayHoldAProblemAsTheWholeLine) {
  // Covers each mix of colon and space, among them the empty line, a space with no colon, and a
  // colon in the last position.
  const std::vector<std::string> lines = {
      "", " ", "word", "two words", "a.c:1: error: x", ":", "no colon here", "colon:", "a b:c",
  };
  for (const auto& line : lines) {
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
      // Two cut points with `second` never before `cut` give three parts in order, of which some
      // may be empty. A line of 5 bytes is tried in 21 ways, the empty line in one.
      for (std::size_t second = cut; second <= line.size(); ++second) {
        // The hint gathers what it has seen over successive `add` calls, so each division of the
        // line needs a fresh one.
        ProblemHint hint;
        hint.add(std::string_view(line).substr(0, cut));
        hint.add(std::string_view(line).substr(cut, second - cut));
        hint.add(std::string_view(line).substr(second));
        EXPECT_EQ(hint.may_hold_a_problem(), may_hold_a_problem(line))
            << '"' << line << "\" cut at " << cut << " and " << second;
      }
    }
  }
}

TEST(FindProblems, WaitsForLinesThatMayStillChange) {
  const TextLines text = rows_of({"a.c:1:1: error:", "", "b.c:2:1: error: x\\", "more"});
  // The message is not printed yet: the scan stops at the problem's line.
  ProblemScan scan = find_problems(text, 0, 2, false);
  EXPECT_TRUE(scan.problems.empty());
  EXPECT_EQ(scan.resume_line, 0u);
  // The last line of a running command may still grow when it wraps on.
  scan = find_problems(text, 2, 3, false);
  // Row 2 is marked as wrapped and its continuation, row 3, lies outside the range, so the line is
  // incomplete. A line put off like this does not count towards `any_output` either; it will when
  // it is decided.
  EXPECT_TRUE(scan.problems.empty());
  EXPECT_EQ(scan.resume_line, 2u);
  EXPECT_FALSE(scan.any_output);
  // Once finished, a missing next line is an empty message.
  scan = find_problems(text, 0, 2, true);
  ASSERT_EQ(scan.problems.size(), 1u);
  EXPECT_EQ(scan.problems[0].msg, "");
  EXPECT_EQ(scan.resume_line, 2u);
}

TEST(FindProblems, PatternsReadTheirWholeReachAboveTheScannedLines) {
  // An eslint line finds its file header up to 2000 logical lines above
  // through its siblings, however few lines the scan itself covers; some
  // siblings wrap over two rows and count once.
  for (const std::size_t siblings : {std::size_t{2000}, std::size_t{2001}}) {
    std::vector<std::string> rows = {"/home/u/app/src/far.js"};
    for (std::size_t i = 1; i <= siblings; ++i) {
      const std::string at = std::to_string(i) + ":1";
      // With 2000 siblings, 285 of them take two rows, which puts the header 2285 rows above the
      // last one. A limit counted in rows would miss it.
      if (i % 7 == 0) {
        rows.push_back("  " + at + "  error  Unexpected \\");
        rows.push_back("thing  no-thing");
      } else {
        rows.push_back("  " + at + "  error  Unexpected thing  no-thing");
      }
    }
    const uint64_t first = 5000;
    const TextLines text = rows_of(rows, first);
    // Neither 2000 nor 2001 divides by 7, so the last sibling is a single row and a scan from here
    // starts on a whole line, not inside a wrapped one.
    const uint64_t last = first + rows.size() - 1;
    const ProblemScan scan = find_problems(text, last, last + 1, true);
    SCOPED_TRACE(siblings);
    if (siblings <= 2000) {
      ASSERT_EQ(scan.problems.size(), 1u);
      EXPECT_EQ(scan.problems[0].file, "/home/u/app/src/far.js");
    } else {
      EXPECT_TRUE(scan.problems.empty());
    }
    // The same line decided within a longer scan.
    const ProblemScan longer = find_problems(text, last - 20, last + 1, true);
    const auto on_last = std::ranges::find(longer.problems, last, &core::Problem::anchor_line);
    // Must stop on a mismatch, because `on_last` is dereferenced next and may be the end iterator.
    ASSERT_EQ(on_last != longer.problems.end(), !scan.problems.empty());
    if (!scan.problems.empty()) {
      EXPECT_EQ(*on_last, scan.problems[0]);
    }
  }
}

TEST(FindProblems, RangesOutsideTheTextFindNothing) {
  const TextLines text = rows_of({"a.c:1: error: x", "b.c:2: error: y"}, 50);
  struct RangeCase {
    uint64_t start, end;
    std::size_t found;
    uint64_t resume;
  };
  const RangeCase cases[] = {
      {0, 10, 0, 10}, {60, 70, 0, 70}, {52, 51, 0, 52}, {0, 51, 1, 51}, {51, 1000, 1, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << ".." << c.end);
    const ProblemScan scan = find_problems(text, c.start, c.end, true);
    EXPECT_EQ(scan.problems.size(), c.found);
    EXPECT_EQ(scan.resume_line, c.resume);
  }
}

}  // namespace
}  // namespace marlinth::vt
