#pragma once
// git's porcelain listing of a repository's worktrees, as text for the
// readers of git_output.hpp.

#include <optional>
#include <string>

#include "git/git_output.hpp"
#include "git/run_git.hpp"

namespace marlinth::git {

struct ListingText {
  std::string text;
  ListingForm form = ListingForm::NulEnded;
};

// The listing of the worktrees of the repository `top` is in; none when git
// fails to give one. A git before 2.36 refuses -z: its line-ended listing is
// given instead, whose readers leave out the folders whose names hold a line
// feed.
std::optional<ListingText> worktree_listing(const std::string& top, const GitDeadlines& deadlines);

}  // namespace marlinth::git
