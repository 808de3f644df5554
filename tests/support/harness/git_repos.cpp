/*
 * Writes a git configuration for the tests and runs git as a child process. git_home only returns
 * the variables, and neither git nor make_repository passes an environment of its own, so a caller
 * has to apply them first for the commit to take its author from the .gitconfig written here.
 */
#include "git_repos.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "child_process.hpp"

namespace marlinth::test_support {

std::vector<std::pair<std::string, std::optional<std::string>>> git_home(
    const std::string& home, const std::string& ceiling) {
  std::filesystem::create_directories(home);
  std::ofstream(home + "/.gitconfig") << "[user]\n\tname = Marlinth Test\n"
                                         "\temail = test@marlinth.invalid\n"
                                         "[init]\n\tdefaultBranch = main\n"
                                         "[advice]\n\tdetachedHead = false\n";
  std::vector<std::pair<std::string, std::optional<std::string>>> env = {
      {"HOME", home},
      {"GIT_CONFIG_NOSYSTEM", "1"},
      {"GIT_CEILING_DIRECTORIES", ceiling},
  };
  for (const char* name :
       {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_INDEX_FILE", "GIT_CONFIG",
        "GIT_CONFIG_GLOBAL", "GIT_CONFIG_SYSTEM", "GIT_CONFIG_PARAMETERS", "GIT_CONFIG_COUNT",
        "XDG_CONFIG_HOME", "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES"}) {
    // No value means unset, which is how IsolatedFolder::set_env takes such a pair.
    env.emplace_back(name, std::nullopt);
  }
  return env;
}

std::string git(const std::string& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"-C", folder};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess run("git", argv);
  // Every line is given a newline here, so even a one-line answer such as a commit id comes back
  // with one at its end.
  std::string out;
  while (auto line = run.read_line()) out += *line + "\n";
  const std::string err = run.read_stderr();
  // An exit without a status compares unequal to 0 and so throws as well.
  if (run.wait_exit() != 0) {
    std::string command = "git";
    for (const auto& arg : argv) command += " " + arg;
    throw std::runtime_error(command + " failed: " + err);
  }
  return out;
}

void make_repository(const std::string& folder) {
  std::filesystem::create_directories(folder);
  git(folder, {"init", "--quiet"});
  git(folder, {"commit", "--quiet", "--allow-empty", "--message", "first"});
}

}  // namespace marlinth::test_support
