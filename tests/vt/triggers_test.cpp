// Triggers over real output: hits in output lines only, prompt and command
// lines left out, the alternate screen never scanned.

#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <string>
#include <vector>

#include "config/pattern_rules.hpp"
#include "logging/log_setup.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {
namespace {

// Sets triggers on a terminal, feeds it lines as a shell would print them and checks which ones
// matched. A trigger with a tint leaves hits, with a line and a column range, and one that
// notifies leaves notices, with a name and the line's text; Fixture gathers both from all its
// feeds in one FeedOutput. Order matters: triggers see only text that comes after they are set,
// and a line is searched once it is finished, so the inputs end with a line break.
config::Trigger highlight(std::string pattern,
                          config::TriggerTint tint = config::TriggerTint::Danger) {
  return {"", std::move(pattern), tint, false};
}

// With no tint such a trigger adds no hit, only a notice.
config::Trigger notify(std::string name, std::string pattern) {
  return {std::move(name), std::move(pattern), std::nullopt, true};
}

struct Fixture {
  VtTerminal terminal{{6, 40, 0, 0}, TerminalOptions{}};
  FeedOutput out;

  explicit Fixture(std::vector<config::Trigger> triggers) { terminal.set_triggers(triggers); }
  void feed(std::string_view bytes) { terminal.feed(bytes, out); }
};

// Gives one entry per hit, so a line that matches twice appears twice.
std::vector<uint64_t> hit_lines(const FeedOutput& out) {
  std::vector<uint64_t> lines;
  for (const auto& h : out.trigger_hits) lines.push_back(h.line);
  return lines;
}

TEST(Triggers, OnlyOutputLinesAreSearched) {
  Fixture f({highlight("error")});
  f.feed("\x1b]133;A\a$ \x1b]133;B\aecho error\r\n\x1b]133;C\a");
  f.feed("an error here\r\n\x1b]133;D;0\a");
  f.feed("\x1b]133;A\a$ \x1b]133;B\aerror again\r\n");
  ASSERT_EQ(f.out.trigger_hits.size(), 1u);
  EXPECT_EQ(f.out.trigger_hits[0], (TriggerHit{"error", 1, 3, 8, 0}));
}

TEST(Triggers, TheAlternateScreenIsNotScannedAndLinesBeforeItAre) {
  Fixture f({highlight("boom")});
  f.feed("boom before");
  f.feed("\x1b[?1049h\x1b[Hboom\r\nboom\r\nboom\r\n");
  EXPECT_TRUE(f.out.trigger_hits.empty());
  f.feed("\x1b[?1049l\r\n");
  EXPECT_EQ(hit_lines(f.out), (std::vector<uint64_t>{0}));
}

// The session spaces notices by this name, so unnamed triggers with the same
// pattern share one.
TEST(Triggers, AnUnnamedTriggerNotifiesUnderItsPattern) {
  Fixture f({notify("", "err.*")});
  f.feed("  error: no  \r\n");
  // The notice carries the whole line without the blanks around it, not just the matched part.
  EXPECT_EQ(f.out.trigger_notices, (std::vector<TriggerNotice>{{"err.*", "error: no"}}));
}

TEST(Triggers, HitsPerLineOrderAndColumns) {
  Fixture f({highlight("x", config::TriggerTint::Warning), notify("oops", "oops"),
             highlight("o+ps", config::TriggerTint::Info)});
  f.feed(std::string(100, 'x') + "\r\n");  // lines 0-2, 64 hits on each wrapped row
  f.feed(
      "\xe4\xb8\xad"
      "oops x\r\n");  // line 3: a wide character first
  std::size_t on_first = 0;
  for (const auto& h : f.out.trigger_hits) on_first += h.line == 0;
  EXPECT_EQ(on_first, 40u);  // one row of 40 columns
  std::vector<TriggerHit> line3;
  for (const auto& h : f.out.trigger_hits)
    if (h.line == 3) line3.push_back(h);
  // The wide character takes columns 0 and 1, so "oops" spans 2 to 6 and "x" is at 7. "x" comes
  // first because its trigger does, though it stands further right. The last number goes with the
  // tint, not with the trigger's place in the list.
  ASSERT_EQ(line3.size(), 2u);
  EXPECT_EQ(line3[0], (TriggerHit{"x", 3, 7, 8, 1}));  // configuration order
  EXPECT_EQ(line3[1], (TriggerHit{"oops", 3, 2, 6, 3}));
  EXPECT_EQ(f.out.trigger_notices, (std::vector<TriggerNotice>{{"oops",
                                                                "\xe4\xb8\xad"
                                                                "oops x"}}));
}

TEST(Triggers, AtMostSixtyFourHitsOnALine) {
  // At 200 columns all 100 matches share one row; a row of 40 could never reach the limit.
  VtTerminal wide({4, 200, 0, 0}, TerminalOptions{});
  const std::vector<config::Trigger> triggers{highlight("a")};
  wide.set_triggers(triggers);
  FeedOutput out;
  wide.feed(std::string(100, 'a') + "\r\n", out);
  EXPECT_EQ(out.trigger_hits.size(), kMaxHitsPerTriggerLine);
}

TEST(Triggers, BadAndEmptyPatternsAreSkippedAndTheOthersWork) {
  // The first pattern doesn't compile, and the next two can match empty text. None of them may
  // keep "ok" from working.
  Fixture f({highlight("("), highlight("x*"),
             highlight(std::string(300, '(') + std::string(300, ')')), highlight("ok")});
  f.feed("ok\r\n");
  EXPECT_EQ(hit_lines(f.out), (std::vector<uint64_t>{0}));
}

TEST(Triggers, APatternThatDoesNotCompileIsLoggedUnderTheTerminalsTarget) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4);
  sink->set_pattern("%l %n: %v");
  auto log = logging::logger("marlinth_vt::triggers");
  log->sinks().push_back(sink);
  Fixture f({highlight("("), highlight("ok")});
  // Patterns are compiled while the fixture is built, so the sink is needed only that long. The
  // logger is shared, and a sink left on it would also collect later messages.
  log->sinks().pop_back();

  // Compiles the same pattern again to get the error text, so the test doesn't depend on the
  // library's wording.
  const auto refused = config::compile_pattern("(", config::PatternOptions{});
  ASSERT_FALSE(refused);
  const std::vector<std::string> logged = sink->last_formatted();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].substr(0, logged[0].find_last_not_of("\r\n") + 1),
            "warning marlinth_vt::triggers: a trigger's pattern doesn't compile: " +
                refused.error().text);
  f.feed("ok\r\n");
  EXPECT_EQ(hit_lines(f.out), (std::vector<uint64_t>{0}));
}

// A pattern whose program is over 1 MiB but under 2 MiB; RE2's set of all
// patterns needs about six times that, so it builds with twelve triggers.
std::string two_mebibyte_pattern() {
  // "boom" keeps the pattern easy to match, while the other branch, 90 times 1000 letters, only
  // makes its program large.
  std::string pattern = "boom|(?:";
  for (int i = 0; i < 90; ++i) pattern += "a{1000}";
  return pattern + ")";
}

TEST(Triggers, EachPatternMayGrowByAMebibyteForEveryTrigger) {
  // Alone, the pattern has one mebibyte and is refused, so even "boom" gives no hit. Among twelve
  // the same pattern fits, and the eleven fillers match nothing.
  Fixture alone({highlight(two_mebibyte_pattern())});
  alone.feed("boom\r\n");
  EXPECT_TRUE(alone.out.trigger_hits.empty());

  std::vector<config::Trigger> twelve{highlight(two_mebibyte_pattern())};
  for (int i = 1; i < 12; ++i) twelve.push_back(highlight("never" + std::to_string(i)));
  Fixture among_twelve(twelve);
  among_twelve.feed("boom\r\n");
  EXPECT_EQ(hit_lines(among_twelve.out), (std::vector<uint64_t>{0}));
}

TEST(Triggers, TextOnScreenBeforeSettingIsNotMatched) {
  VtTerminal t({4, 20, 0, 0}, TerminalOptions{});
  FeedOutput out;
  t.feed("old match\r\nold match\r\n", out);
  const std::vector<config::Trigger> triggers{highlight("match")};
  t.set_triggers(triggers);
  t.feed("new match\r\n", out);
  EXPECT_EQ(hit_lines(out), (std::vector<uint64_t>{2}));
}

TEST(Triggers, PromptMarksInALoopKeepABoundedList) {
  VtTerminal t({4, 20, 0, 0}, TerminalOptions{});
  FeedOutput out;
  std::string marks;
  // No text comes between the marks, so all 3000 fall on the same line.
  for (int i = 0; i < 3000; ++i) marks += "\x1b]133;A\a";
  t.feed(marks, out);
  EXPECT_LE(t.triggers().prompt_range_count(), kMaxPromptRanges);
}

}  // namespace
}  // namespace marlinth::vt
