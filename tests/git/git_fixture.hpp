#pragma once
// A private folder for one git test: HOME inside it with its own
// .gitconfig and nothing else of the user's git set-up, and the repository
// search stopped at the folder, so real git sees only what the test makes.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "git_repos.hpp"
#include "isolated_folder.hpp"

namespace marlinth::git::testing {

using test_support::git;
using test_support::make_repository;

class GitTest : public ::testing::Test {
 protected:
  GitTest() : folder_("/tmp/mrn-git-XXXXXX", {"home"}) {
    root_ = std::filesystem::canonical(folder_.root()).string();
    for (const auto& [name, value] : test_support::git_home(home(), root_)) set_env(name, value);
  }

  // The folder's real path, as git prints the folders inside it.
  const std::string& root() const { return root_; }
  std::string home() const { return root_ + "/home"; }
  void set_env(const std::string& name, const std::optional<std::string>& value) {
    folder_.set_env(name, value);
  }

 private:
  test_support::IsolatedFolder folder_;
  std::string root_;
};

}  // namespace marlinth::git::testing
