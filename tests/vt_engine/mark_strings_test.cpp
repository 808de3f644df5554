// The pre-scanner reads the strings of shell-integration and status marks;
// the engine acts on none of them. The terminal object leaves such a string
// out of the engine's feed when the engine is at rest before it, so leaving
// it out must change nothing, wherever the string comes.

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.hpp"
#include "support/vt_diff/dump.hpp"

namespace marlinth::vt::engine {
namespace {

// Every kind of mark a program writes, with both terminators.
const std::string kMarkStrings[] = {
    "\x1b]133;A\x07",
    "\x1b]133;B\x1b\\",
    "\x1b]133;C;cmdline_url=ls%20-l\x07",
    "\x1b]133;D;1\x07",
    "\x1b]133;P;k=i\x07",
    "\x1b]7;file://host/tmp\x1b\\",
    "\x1b]9;hello\x07",
    "\x1b]9;9;/tmp\x07",
    "\x1b]9;4;1;50\x07",
    "\x1b]99;i=1;hi\x1b\\",
    "\x1b]777;notify;title;body\x07",
    "\x1b]7501;state=working\x07",
};

struct RestCase {
  const char* name;
  std::string before;
  std::string after;
  bool at_rest;  // after `before`
};

void PrintTo(const RestCase& c, std::ostream* out) {
  *out << c.name;
}

void expect_same(const Terminal& whole, const Terminal& left_out, const std::string& mark) {
  ASSERT_EQ(whole.history(), left_out.history()) << mark;
  for (auto line = -static_cast<int64_t>(whole.history()); line < whole.rows().value; ++line) {
    Row a;
    Row b;
    ASSERT_TRUE(whole.read_line(ScreenLine{line}, a));
    ASSERT_TRUE(left_out.read_line(ScreenLine{line}, b));
    EXPECT_EQ(a, b) << mark << " line " << line << ": " << testing::row_text(a) << " | "
                    << testing::row_text(b);
  }
  EXPECT_EQ(whole.cursor().row.value, left_out.cursor().row.value) << mark;
  EXPECT_EQ(whole.cursor().col.value, left_out.cursor().col.value) << mark;
  EXPECT_EQ(whole.pen(), left_out.pen()) << mark;
  EXPECT_EQ(whole.synchronized_update_active(), left_out.synchronized_update_active()) << mark;
}

class MarkStrings : public ::testing::TestWithParam<RestCase> {};

TEST_P(MarkStrings, LeftOutFromRestChangeNothing) {
  const RestCase& c = GetParam();
  for (const std::string& mark : kMarkStrings) {
    Terminal whole(RowCount{4}, ColumnCount{10});
    whole.feed(c.before + mark + c.after);
    Terminal left_out(RowCount{4}, ColumnCount{10});
    left_out.feed(c.before);
    EXPECT_EQ(left_out.at_rest(), c.at_rest) << mark;
    if (!left_out.at_rest()) left_out.feed(mark);
    left_out.feed(c.after);
    expect_same(whole, left_out, mark);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, MarkStrings,
    ::testing::Values(
        RestCase{"mid_line", "ab", "cd", true}, RestCase{"a_pending_wrap", "0123456789", "x", true},
        RestCase{"a_character_then_its_repeat", "z", "\x1b[3b", true},
        RestCase{"a_combining_mark_after", "e",
                 "\xcc\x81"
                 "f",
                 true},
        RestCase{"colours_and_a_hyperlink_open", "\x1b[1;31m\x1b]8;;http://x\x07li",
                 "nk\x1b]8;;\x07\x1b[m!", true},
        RestCase{"after_scrolling", "\x1b]0;t\x07l1\r\nl2\r\nl3\r\nl4\r\nl5", "\r\nmore", true},
        RestCase{"in_a_synchronized_update", "\x1b[?2026hab", "cd\x1b[?2026lef", false},
        RestCase{"a_character_cut_in_two", "a\xc3",
                 "\xa9"
                 "b",
                 false},
        RestCase{"inside_a_csi", "\x1b[1;", "31mred", false},
        RestCase{"inside_a_dcs_string", "\x1bP$q", "m\x1b\\x", false},
        RestCase{"inside_another_osc", "\x1b]0;ti", "tle\x07x", false}),
    test_support::CaseName());

}  // namespace
}  // namespace marlinth::vt::engine
