/*
 * Appends new problems to a capped list; on a repeat the first copy stays, with its severity and
 * anchor line.
 */
#include "core/problem.hpp"

#include <algorithm>

namespace marlinth::core {
namespace {

bool same_problem(const Problem& a, const Problem& b) {
  return a.file == b.file && a.line == b.line && a.col == b.col && a.msg == b.msg;
}

}  // namespace

void add_problems(ProblemList& list, std::span<const Problem> problems) {
  for (const auto& problem : problems) {
    // Checked before the cap, so repeats of kept problems are not counted, while a left-out
    // problem counts each time.
    const bool held = std::any_of(list.items.begin(), list.items.end(),
                                  [&](const Problem& p) { return same_problem(p, problem); });
    if (held) continue;
    if (list.items.size() >= kMaxProblemsPerCommand) {
      ++list.left_out;
      continue;
    }
    list.items.push_back(problem);
  }
}

}  // namespace marlinth::core
