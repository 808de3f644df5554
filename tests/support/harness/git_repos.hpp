#pragma once
// Real git for the tests: a home folder whose own .gitconfig is the only
// configuration git reads (user name, init.defaultBranch "main"), and small
// helpers that run git in a test repository and fail loudly when it fails.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marlinth::test_support {

// Writes HOME/.gitconfig and gives the variables to set for the test and the
// programs it starts: HOME, GIT_CONFIG_NOSYSTEM=1, and none of the variables
// that would point git elsewhere (GIT_DIR, GIT_CONFIG_GLOBAL, ...). git stops
// looking for a repository at `ceiling`, so a test folder inside another
// checkout is never taken for part of it.
std::vector<std::pair<std::string, std::optional<std::string>>> git_home(
    const std::string& home, const std::string& ceiling);

// Runs `git -C folder args...`; its standard output, or an exception
// carrying git's error text.
std::string git(const std::string& folder, const std::vector<std::string>& args);

// A new repository at `folder` (made with its parents) with one empty commit
// on "main".
void make_repository(const std::string& folder);

}  // namespace marlinth::test_support
