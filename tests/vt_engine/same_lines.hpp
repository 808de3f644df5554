#pragma once
// Comparing two terminals fed the same bytes by different paths.

#include <gtest/gtest.h>

#include <cstdint>

#include "support/vt_diff/dump.hpp"

namespace marlinth::vt::engine::testing {

// Every cell of the scrollback and the screen, and the cursor, are the same
// in both, and some lines reached the scrollback.
inline void expect_same_lines(const Terminal& whole, const Terminal& split) {
  ASSERT_GT(whole.history(), 0u);
  ASSERT_EQ(whole.history(), split.history());
  for (auto line = -static_cast<int64_t>(whole.history()); line < whole.rows().value; ++line) {
    Row a;
    Row b;
    ASSERT_TRUE(whole.read_line(ScreenLine{line}, a));
    ASSERT_TRUE(split.read_line(ScreenLine{line}, b));
    EXPECT_EQ(a, b) << "line " << line << ": " << row_text(a) << " | " << row_text(b);
  }
  EXPECT_EQ(whole.cursor().row.value, split.cursor().row.value);
  EXPECT_EQ(whole.cursor().col.value, split.cursor().col.value);
}

}  // namespace marlinth::vt::engine::testing
