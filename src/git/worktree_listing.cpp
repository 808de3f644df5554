/*
 * Asks git for the worktree listing in two forms, the NUL-ended one first, and labels the text so
 * that its reader splits it the right way.
 */
#include "git/worktree_listing.hpp"

namespace marlinth::git {

std::optional<ListingText> worktree_listing(const std::string& top, const GitDeadlines& deadlines) {
  if (auto listing = run_git(top, {"worktree", "list", "--porcelain", "-z"}, deadlines.read,
                             deadlines.asker)) {
    return ListingText{std::move(*listing), ListingForm::NulEnded};
  }
  // Reached after any failure of the first command, not just a refused -z.
  if (auto listing =
          run_git(top, {"worktree", "list", "--porcelain"}, deadlines.read, deadlines.asker)) {
    return ListingText{std::move(*listing), ListingForm::LineEnded};
  }
  return std::nullopt;
}

}  // namespace marlinth::git
