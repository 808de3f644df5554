/*
 * Checks how batches of problems are merged into a list that drops duplicates and has a fixed
 * maximum size. Both tests fill the list through add_problems and then compare the kept items with
 * the left_out counter.
 */
#include "core/problem.hpp"

#include <gtest/gtest.h>

namespace marlinth::core {
namespace {

// Severity and anchor come last, unlike in the struct, so that rows can leave them out.
Problem problem(std::string file, uint32_t line, std::optional<uint32_t> col, std::string msg,
                uint8_t sev = 0, uint64_t anchor = 0) {
  return Problem{sev, std::move(file), line, col, std::move(msg), anchor};
}

// Two problems are the same when file, line, column and message match. Severity and anchor do not
// count, and the first one stays, so its anchor remains 10. A missing column differs from a given
// one.
TEST(ProblemList, KeepsDistinctProblemsOnce) {
  ProblemList list;
  const std::vector<Problem> batch{
      problem("a.c", 3, 5, "boom", 0, 10),
      problem("a.c", 3, 5, "boom", 0, 42),  // printed again further down
      problem("a.c", 3, 6, "boom"),
      problem("a.c", 3, std::nullopt, "boom"),
      problem("a.c", 3, 5, "boom", 1),  // only the severity differs
  };
  add_problems(list, batch);
  ASSERT_EQ(list.items.size(), 3u);
  EXPECT_EQ(list.items[0].anchor_line, 10u);
  EXPECT_EQ(list.items[2].col, std::nullopt);
  EXPECT_EQ(list.left_out, 0u);

  const ProblemList before = list;
  add_problems(list, {});
  EXPECT_EQ(list, before);
}

TEST(ProblemList, CountsWhatItCannotKeep) {
  ProblemList list;
  std::vector<Problem> many;
  // Different line numbers make 500 distinct problems, which fill the list exactly.
  for (uint32_t i = 0; i < 500; ++i) many.push_back(problem("f", i, std::nullopt, "m"));
  add_problems(list, many);
  ASSERT_EQ(list.items.size(), 500u);
  const std::vector<Problem> more{problem("f", 9999, std::nullopt, "m"),
                                  problem("f", 7, std::nullopt, "m")};
  add_problems(list, more);
  EXPECT_EQ(list.items.size(), 500u);
  EXPECT_EQ(list.left_out, 1u);  // the duplicate of line 7 is not counted
}

}  // namespace
}  // namespace marlinth::core
