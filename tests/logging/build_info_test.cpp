/*
 * Pins the build line and checks how a date text is split into numbers and put into words,
 * including what malformed dates turn into.
 */
#include "logging/build_info.hpp"

#include <gtest/gtest.h>

namespace marlinth::logging {
namespace {

TEST(BuildInfo, Line) {
  // The crash program tests expect this same text in reports and in the --version answer, so they
  // change together.
  EXPECT_EQ(build_info_line(), "0.9.14 (stable, f1320f9, 2026-10-21)");
}

TEST(BuildInfo, DateText) {
  struct Case {
    std::string_view date;
    std::string_view text;
  };
  // Missing parts and a month of 0 count as 1, while month 13 keeps its place as "?". Signs and
  // trailing text are tolerated. A year of 2147483648, one above the 32-bit signed maximum, gives
  // 1970, but eleven digits give year 1, as "abc" does.
  for (auto [date, text] : std::initializer_list<Case>{{"2026-10-21", "21 October 2026"},
                                                       {"2026-01-05", "5 January 2026"},
                                                       {"2026-00-05", "5 January 2026"},
                                                       {"2026-13-05", "5 ? 2026"},
                                                       {"abc", "1 January 1"},
                                                       {"+2026-+02-03-extra", "3 February 2026"},
                                                       {"2026", "1 January 2026"},
                                                       {"2147483648-01-01", "1 January 1970"},
                                                       {"99999999999-01-01", "1 January 1"},
                                                       {"2026--7", "7 January 2026"}}) {
    EXPECT_EQ(build_date_text(date), text) << date;
  }
}

TEST(BuildInfo, DateNumbers) {
  BuildDate d = build_date("2026-10-21");
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 10u);
  EXPECT_EQ(d.day, 21u);
}

}  // namespace
}  // namespace marlinth::logging
