// Text of rows, the scrollback's text cache and search over its snapshots,
// driven through real output fed to the terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vt/terminal_support.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {
namespace {

using testing::at;

VtTerminal searchable_terminal(uint16_t rows, uint16_t cols, uint64_t scrollback = 10000) {
  TerminalOptions options;
  options.scrollback = scrollback;
  return VtTerminal({rows, cols, 0, 0}, std::move(options));
}

void feed(VtTerminal& t, std::string_view bytes) {
  FeedOutput out;
  t.feed(bytes, out);
}

SearchMatches found(const TextLines& lines, SearchQuery query) {
  auto result = VtTerminal::search(lines, query);
  EXPECT_TRUE(std::holds_alternative<SearchMatches>(result)) << std::get<std::string>(result);
  return std::holds_alternative<SearchMatches>(result) ? std::get<SearchMatches>(result)
                                                       : SearchMatches{};
}

// `unit` `count` times over.
std::string pattern_of(std::string_view unit, size_t count) {
  std::string out;
  out.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) out += unit;
  return out;
}

std::vector<std::string> texts(const TextLines& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines.lines) out.emplace_back(line->text);
  return out;
}

struct RowCase {
  const char* name;
  std::string output;
  std::string text;
  std::vector<uint16_t> columns;
};

TEST(LineText, RowsKeepTheWayBackToTheirColumns) {
  const std::vector<RowCase> cases = {
      {"plain", "abc", "abc", {}},
      {"trailing blanks dropped, inner kept", "a  b   ", "a  b", {}},
      {"only spaces", "     ", "", {}},
      {"wide character",
       "a\xe4\xb8\xad"
       "b",
       "a\xe4\xb8\xad"
       "b",
       {0, 1, 3}},
      {"combining accent", "e\xcc\x81x", "e\xcc\x81x", {0, 0, 1}},
      {"a tab reads as the blanks it skipped", "a\tb", "a       b", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = searchable_terminal(3, 20);
    feed(t, c.output);
    const TextLines lines = t.text_lines();
    ASSERT_EQ(lines.lines.size(), 3u);
    EXPECT_EQ(std::string_view(lines.lines[0]->text), c.text);
    EXPECT_EQ(lines.lines[0]->columns, c.columns);
    EXPECT_FALSE(lines.lines[0]->wrapped);
  }
}

TEST(LineText, AWrappedRowKeepsTheSpaceInItsLastColumn) {
  // "Build socket" broken right after the space: joining the rows must not
  // glue the words together.
  auto t = searchable_terminal(3, 6);
  feed(t, "Build socket");
  const TextLines lines = t.text_lines();
  EXPECT_EQ(lines.lines[0]->text, "Build ");
  EXPECT_TRUE(lines.lines[0]->wrapped);
  const auto m = found(lines, {"Build socket", false, true});
  ASSERT_EQ(m.matches.size(), 1u);
  EXPECT_EQ(m.matches[0].start, (at(0, 0)));
  EXPECT_EQ(m.matches[0].end, (at(1, 5)));
}

TEST(TextCache, FollowsTheScrollbackAndKeepsAbsoluteLines) {
  auto t = searchable_terminal(2, 10, 5);
  for (int i = 0; i < 4; ++i) feed(t, "line" + std::to_string(i) + "\r\n");
  TextLines first = t.text_lines();
  EXPECT_EQ(first.first_line, 0u);
  EXPECT_EQ(texts(first), (std::vector<std::string>{"line0", "line1", "line2", "line3", ""}));
  // The scrollback limit drops the oldest lines; numbers stay with their text.
  for (int i = 4; i < 12; ++i) feed(t, "line" + std::to_string(i) + "\r\n");
  const TextLines later = t.text_lines();
  EXPECT_EQ(later.first_line, 6u);
  EXPECT_EQ(later.lines.front()->text, "line6");
  const auto m = found(later, {"line9", false, true});
  ASSERT_EQ(m.matches.size(), 1u);
  EXPECT_EQ(m.matches[0].start.line.value, 9u);
  // The old snapshot still holds its lines after the cache dropped them.
  EXPECT_EQ(first.lines[0]->text, "line0");
  // A clear of the scrollback leaves only the screen.
  feed(t, "\x1b[3J");
  EXPECT_EQ(t.text_lines().first_line, t.engine().top_line().value);
}

TEST(TextCache, IsRebuiltAfterAReflow) {
  auto t = searchable_terminal(2, 10);
  feed(t, "0123456789abcdef\r\nx\r\ny\r\nz");
  EXPECT_EQ(texts(t.text_lines()).front(), "0123456789");
  t.resize({2, 20, 0, 0}, {});
  const TextLines lines = t.text_lines();
  EXPECT_EQ(lines.lines.front()->text, "0123456789abcdef");
  EXPECT_FALSE(lines.lines.front()->wrapped);
}

TEST(TextCache, TheAlternateScreenShowsOnlyItsRows) {
  auto t = searchable_terminal(2, 10);
  feed(t, "a\r\nb\r\nc\r\n\x1b[?1049h\x1b[Hfull");
  const TextLines lines = t.text_lines();
  EXPECT_EQ(texts(lines), (std::vector<std::string>{"full", ""}));
  EXPECT_EQ(lines.first_line, t.engine().top_line().value);
  feed(t, "\x1b[?1049l");
  EXPECT_EQ(texts(t.text_lines()).front(), "a");
}

struct PartCase {
  const char* name;
  uint64_t first, end;
  std::size_t above;
  uint64_t first_line;
  std::vector<std::string> texts;
};

TEST(TextCache, APartHoldsItsLinesAndTheLogicalLinesAboveThem) {
  // Lines 0-3 in the scrollback, 4-6 on the screen; 0 and 3 wrap on.
  auto t = searchable_terminal(3, 4);
  feed(t, "aaaabb\r\nc\r\ndddddddd\r\ne\r\nf");
  ASSERT_EQ(t.engine().top_line().value, 4u);
  const TextLines whole = t.text_lines();
  const std::vector<PartCase> cases = {
      {"no lines above", 5, 7, 0, 5, {"e", "f"}},
      {"a line wrapped from the scrollback onto the screen", 5, 6, 1, 3, {"dddd", "dddd", "e"}},
      {"two lines above", 5, 6, 2, 2, {"c", "dddd", "dddd", "e"}},
      {"the oldest line is as far as it goes",
       5,
       6,
       3,
       0,
       {"aaaa", "bb", "c", "dddd", "dddd", "e"}},
      {"beyond what is kept", 2, 99, 100, 0, {"aaaa", "bb", "c", "dddd", "dddd", "e", "f"}},
      {"the line the first one continues counts", 1, 2, 1, 0, {"aaaa", "bb"}},
      {"nothing to read", 6, 6, 0, 6, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TextLines part = t.text_lines(c.first, c.end, c.above);
    EXPECT_EQ(part.first_line, c.first_line);
    EXPECT_EQ(texts(part), c.texts);
    // The scrollback's lines are the cache's own, not copies.
    for (std::size_t i = 0; i < part.lines.size() && part.first_line + i < 4; ++i)
      EXPECT_EQ(part.lines[i].get(), whole.lines[part.first_line + i].get());
  }
}

struct UpdateStep {
  const char* name;
  std::string output;                    // fed first
  std::optional<base::TermSize> resize;  // then applied
  uint64_t first, end;
  std::size_t above;
  std::optional<uint64_t> fresh_from;  // the first line sent; none: all of them
};

// A reader that applies each update holds exactly the snapshot of the same
// lines, its scrollback lines being the cache's own. It is sent only the lines
// it lacks while the scrollback's text stays as it was, and everything once
// that may have changed.
TEST(TextCache, AnUpdateSendsOnlyTheLinesItsReaderLacks) {
  auto t = searchable_terminal(3, 4);
  const std::vector<UpdateStep> steps = {
      {"nothing held", "a0\r\na1\r\na2\r\na3\r\na4\r\na5", {}, 3, 5, 2, {}},
      {"held scrollback lines are kept", "\r\na6\r\na7", {}, 5, 7, 3, 3},
      {"a window ending inside what is held", "", {}, 4, 4, 1, 4},
      {"screen rows are sent again", "", {}, 5, 8, 2, 4},
      {"reflowed by a resize", "", base::TermSize{3, 6, 0, 0}, 5, 8, 2, {}},
      {"held again after the resize", "", {}, 5, 8, 2, 5},
      {"a window starting above what is held", "", {}, 2, 4, 1, {}},
      {"more output", "\r\nb0\r\nb1\r\nb2", {}, 8, 11, 6, 4},
      {"a wrapped line above", "\r\nbbbbbbbbbbbb\r\nc\r\nd", {}, 14, 15, 6, 8},
      {"scrollback lines cleared above", "\x1b[3J\r\ne\r\nf", {}, 17, 18, 2, {}},
      {"after a reset",
       "\x1b"
       "c"
       "g\r\nh\r\ni\r\nj",
       {},
       2,
       3,
       1,
       {}},
  };
  HeldLines held;
  TextLines reader;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    feed(t, step.output);
    if (step.resize) t.resize(*step.resize, {});
    const TextUpdate update = t.text_update(step.first, step.end, step.above, held);
    EXPECT_EQ(update.fresh.first_line, step.fresh_from.value_or(update.first_line));
    const std::vector<SharedLineText> before = reader.lines;
    const std::vector<SharedLineText> released = apply_update(reader, update);
    // Every line the reader had is either still held or handed back.
    EXPECT_EQ(before.size() + update.fresh.lines.size(), reader.lines.size() + released.size());
    for (const SharedLineText& line : released)
      EXPECT_NE(std::ranges::find(before, line), before.end());
    const TextLines expected = t.text_lines(step.first, step.end, step.above);
    ASSERT_EQ(reader.first_line, expected.first_line);
    EXPECT_EQ(texts(reader), texts(expected));
    const uint64_t top = t.engine().top_line().value;
    for (std::size_t i = 0; i < reader.lines.size() && reader.first_line + i < top; ++i)
      EXPECT_EQ(reader.lines[i].get(), expected.lines[i].get());
  }
}

// Where `above` logical lines above line `first` of `whole` begin, found by
// walking all of it: the oldest line counts as a beginning.
uint64_t walked_start(const TextLines& whole, uint64_t first, std::size_t above) {
  uint64_t start = whole.first_line;
  std::size_t found = 0;
  for (uint64_t line = first; line > whole.first_line && found < above;) {
    --line;
    const bool begins =
        line == whole.first_line || !whole.lines[line - whole.first_line - 1]->wrapped;
    if (begins && ++found == above) start = line;
  }
  return start;
}

// Windows asked for as scans follow the output, now and then one further up,
// across wrapped lines, a scrollback that overflows, a reflowing resize, a
// cleared scrollback and the alternate screen: each starts where a walk over
// the whole text says, however many windows came before it.
TEST(TextCache, AWindowFollowingTheOutputStartsWhereAWalkOverAllOfItSays) {
  for (const std::size_t above :
       {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{40}}) {
    SCOPED_TRACE(above);
    auto t = searchable_terminal(3, 5, 60);
    uint32_t seed = 7;
    const auto next = [&](uint32_t bound) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % bound;
    };
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE(step);
      std::string output;
      for (uint32_t n = next(6); n > 0; --n)
        output += "\r\n" + std::string(next(14), static_cast<char>('a' + next(26)));
      if (step == 40) t.resize({4, 7, 0, 0}, {});
      if (step == 70) output += "\x1b[3J";
      if (step == 90) output += "\x1b[?1049h";
      if (step == 95) output += "\x1b[?1049l";
      feed(t, output);
      const TextLines whole = t.text_lines();
      const uint64_t bottom = whole.first_line + whole.lines.size();
      // Mostly the newest lines; every seventh window further up.
      const uint64_t back = step % 7 == 0 ? next(30) : next(3);
      const uint64_t first = bottom - std::min<uint64_t>(back, bottom - whole.first_line);
      const TextLines part = t.text_lines(first, bottom, above);
      EXPECT_EQ(part.first_line, walked_start(whole, first, above));
    }
  }
}

// Built by a constructor, not as an aggregate: g++ 12 at -O3 takes the
// cleanup of a braced list of aggregates holding a struct with a string for
// reads of strings never initialised.
struct SearchCase {
  SearchCase(const char* name, SearchQuery query, std::vector<SearchMatch> matches)
      : name(name), query(std::move(query)), matches(std::move(matches)) {}
  const char* name;
  SearchQuery query;
  std::vector<SearchMatch> matches;
};

TEST(Search, FindsMatchesAsCells) {
  // Line 0: a, a wide character, b. Line 1: 200 characters over rows 1-3.
  // Line 4: "x ( y" with a real line break before "ABC" on line 5.
  auto t = searchable_terminal(10, 80);
  std::string long_line(200, '.');
  long_line.replace(78, 4, "WRAP");   // crosses the first wrap point
  long_line.replace(158, 4, "more");  // crosses the second
  feed(t,
       "a\xe4\xb8\xad"
       "b\r\n" +
           long_line + "\r\nx ( y\r\nABC");
  const TextLines lines = t.text_lines();
  const std::vector<SearchCase> cases = {
      {"after a wide character", {"b", false, true}, {{at(0, 3), at(0, 3)}}},
      {"the wide character itself", {"\xe4\xb8\xad", false, true}, {{at(0, 1), at(0, 1)}}},
      {"across a wrap point", {"WRAP", false, true}, {{at(1, 78), at(2, 1)}}},
      {"across two wrap points", {"WRAP\\.+more", true, true}, {{at(1, 78), at(3, 1)}}},
      {"literal parenthesis", {"(", false, true}, {{at(4, 2), at(4, 2)}}},
      {"case-insensitive", {"abc", false, false}, {{at(5, 0), at(5, 2)}}},
      {"case-sensitive misses", {"abc", false, true}, {}},
      {"never across a real line break", {"y\\s*ABC", true, true}, {}},
      {"empty pattern", {"", true, true}, {}},
      {"empty matches skipped", {"z*", true, true}, {}},
      {"leftmost-first", {"x|x \\(", true, true}, {{at(4, 0), at(4, 0)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = found(lines, c.query);
    EXPECT_EQ(m.matches, c.matches);
    EXPECT_FALSE(m.truncated);
  }
}

TEST(Search, BadPatternsGiveAnErrorText) {
  const TextLines lines = searchable_terminal(2, 10).text_lines();
  const struct {
    const char* name;
    std::string pattern;
    std::string error;
  } cases[] = {
      {"syntax", "(", "missing ): ("},
      {"too large", "\\pL{1000}", "Compiled regex exceeds size limit of 1048576 bytes."},
      {"nested too deep", std::string(5000, '(') + std::string(5000, ')'),
       "groups nest more than 250 deep"},
      {"longer than the bound", std::string(kMaxSearchPatternBytes + 1, 'a'),
       "the pattern is longer than 65536 bytes"},
      {"megabytes of classes", pattern_of("[a-z]", (6 << 20) / 5),
       "the pattern is longer than 65536 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = VtTerminal::search(lines, {c.pattern, true, true});
    ASSERT_TRUE(std::holds_alternative<std::string>(result));
    EXPECT_EQ(std::get<std::string>(result), c.error);
  }
}

// The bound is on the pattern as typed, literal or not: escaping a literal
// pattern's characters does not push one under the bound over it.
TEST(Search, PatternsUpToTheBoundAreSearched) {
  auto t = searchable_terminal(2, 10);
  feed(t, "a.b");
  const TextLines lines = t.text_lines();
  const std::string too_long = "the pattern is longer than 65536 bytes";
  const auto at_bound =
      VtTerminal::search(lines, {pattern_of(".", kMaxSearchPatternBytes), false, true});
  if (const auto* error = std::get_if<std::string>(&at_bound)) {
    EXPECT_NE(*error, too_long);
  }
  const auto over =
      VtTerminal::search(lines, {pattern_of(".", kMaxSearchPatternBytes + 1), false, true});
  ASSERT_TRUE(std::holds_alternative<std::string>(over));
  EXPECT_EQ(std::get<std::string>(over), too_long);
  EXPECT_EQ(found(lines, {".", false, true}).matches,
            (std::vector<SearchMatch>{{at(0, 1), at(0, 1)}}));
}

// A literal is searched over many lines at once; an expression line by
// line. The same text as an expression must find the same cells, across
// batches of lines, wrap points, wide characters and a case-insensitive
// search, and stop at the same match.
TEST(Search, ALiteralFindsWhatTheSameTextAsAnExpressionFinds) {
  auto t = searchable_terminal(5, 40, 5000);
  std::string output;
  for (int i = 0; i < 4000; ++i) {
    // Every third line wraps; every seventh holds a wide character before
    // the match; the matches run across wrap points now and then.
    std::string line =
        "line " + std::to_string(i) + (i % 7 == 0 ? " \xe4\xb8\xad" : "") + " needle Needle";
    if (i % 3 == 0) line += std::string(static_cast<size_t>(30 + i % 11), '.') + "needle";
    output += line + "\r\n";
  }
  feed(t, output);
  const TextLines lines = t.text_lines();
  ASSERT_GT(lines.lines.size(), 4000u);
  const struct {
    const char* literal;
    const char* expression;
    bool case_sensitive;
  } cases[] = {
      {"needle", "needle", true},
      {"needle", "needle", false},
      {"e N", "e N", true},
      {".n", "\\.n", true},
      {"\xe4\xb8\xad needle", "\xe4\xb8\xad needle", true},
      {"absent", "absent", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    const auto literal = found(lines, {c.literal, false, c.case_sensitive});
    const auto expression = found(lines, {c.expression, true, c.case_sensitive});
    EXPECT_EQ(literal.matches, expression.matches);
    EXPECT_EQ(literal.truncated, expression.truncated);
  }
  EXPECT_TRUE(found(lines, {"e", false, true}).truncated);
}

TEST(Search, StopsAtTenThousandMatches) {
  auto t = searchable_terminal(5, 100, 200);
  const std::string row(100, 'x');
  for (int i = 0; i < 105; ++i) feed(t, row);  // 10,500 characters, all wrapped
  feed(t, "\r\n");
  const TextLines lines = t.text_lines();
  const auto all = found(lines, {"x", false, true});
  EXPECT_EQ(all.matches.size(), kMaxSearchMatches);
  EXPECT_TRUE(all.truncated);
  // Exactly the limit is not truncated.
  const auto pairs = found(lines, {"xx", false, true});
  EXPECT_EQ(pairs.matches.size(), 5250u);
  EXPECT_FALSE(pairs.truncated);
}

}  // namespace
}  // namespace marlinth::vt
