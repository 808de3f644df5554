// ListProjects and AddWorktree through a real coordinator running real git,
// with folders named the ways a request may name them.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "daemon/harness.hpp"
#include "git_repos.hpp"
#include "ipc/client.hpp"
#include "process_status.hpp"

namespace marlinth::daemon::testing {
namespace {

using test_support::git;
using test_support::make_repository;

// Gives each test a home folder of its own inside the sandbox, and sets the variables git needs in
// the test process itself, so that the git the test runs and the git the coordinator runs read the
// same settings.
class GitRequests : public ::testing::Test {
 protected:
  GitRequests() {
    // Resolved first because the tests compare folders as exact strings and git reports them with
    // symbolic links followed: under a /tmp that is itself a link, the two spellings would differ.
    home_ = std::filesystem::canonical(sandbox_.root()).string() + "/home";
    // These come after the variables the sandbox set in its constructor, so a name found in both
    // takes the value given here.
    for (const auto& [name, value] : test_support::git_home(home_, sandbox_.root())) {
      sandbox_.set_env(name, value);
    }
  }

  const std::string& home() const { return home_; }

  // Throws when no reply comes, which ends the test. A Failed reply is returned like any other,
  // for the caller to check.
  ipc::CoordinatorReply ask_coordinator(const ipc::CoordinatorRequest& request) {
    auto reply = ask(sandbox_.coordinator_endpoint(), request);
    if (!reply) throw std::runtime_error("no reply");
    return std::move(*reply);
  }

  Sandbox sandbox_;
  std::string home_;
};

TEST_F(GitRequests, ListProjectsDescribesTheCurrentRepositoryAndListsTheOthers) {
  const std::string app = home() + "/Code/app";
  make_repository(app);
  git(app, {"worktree", "add", "--quiet", "-b", "feature/x", app + ".worktrees/feature-x"});
  make_repository(home() + "/src/lib");
  make_repository(home() + "/Projects/found");
  make_repository(home() + "/other");
  // The coordinator's own repository variables point elsewhere: ignored.
  auto coordinator = sandbox_.start_coordinator(
      {{"GIT_DIR", home() + "/other/.git"}, {"GIT_WORK_TREE", home() + "/other"}});

  const auto reply = ask_coordinator(ipc::request::ListProjects{
      "~/Code/app.worktrees/feature-x", {"~/src/lib", "src/lib", "~/Code/app"}});
  ASSERT_TRUE(std::holds_alternative<ipc::reply::Projects>(reply)) << failure_text(reply);
  const auto& projects = std::get<ipc::reply::Projects>(reply).projects;
  // Five folders were set up or named, but three entries come back: the worktree's repository,
  // ~/src/lib, and ~/Projects/found, which the request didn't name. The relative "src/lib" is
  // dropped, "~/Code/app" is the current repository again and gets no second entry, and ~/other
  // doesn't appear.
  ASSERT_EQ(projects.size(), 3u);

  ipc::Project current;
  current.repo_folder = app;
  current.repo_display = "~/Code/app";
  current.worktree_folder = app + ".worktrees/feature-x";
  current.asked = current.detailed = true;
  current.branch = "feature/x";
  // Taken from the reply itself so that the comparison of the whole entry doesn't depend on the
  // order of the branches; their names are checked, sorted, further down.
  current.branches = projects[0].branches;
  current.worktrees = {{"main", app}, {"feature/x", app + ".worktrees/feature-x"}};
  current.agent_branch = "agent-1";
  EXPECT_EQ(projects[0], current);
  std::vector<std::string> branches = projects[0].branches;
  std::ranges::sort(branches);
  EXPECT_EQ(branches, (std::vector<std::string>{"feature/x", "main"}));

  // Named in the request but not the current one: `asked` is set, while `detailed` and the branch
  // and worktree fields keep their defaults.
  ipc::Project listed;
  listed.repo_folder = listed.worktree_folder = home() + "/src/lib";
  listed.repo_display = "~/src/lib";
  listed.asked = true;
  EXPECT_EQ(projects[1], listed);

  ipc::Project found;
  found.repo_folder = found.worktree_folder = home() + "/Projects/found";
  found.repo_display = "~/Projects/found";
  EXPECT_EQ(projects[2], found);
}

TEST_F(GitRequests, AddWorktreeTakesAFolderUnderHomeAndRefusesOthers) {
  const std::string app = home() + "/Code/app";
  make_repository(app);
  auto coordinator = sandbox_.start_coordinator();
  using ipc::request::AddWorktree;

  // The new folder sits beside the repository in "app.worktrees", with the slash of the branch
  // name turned into a dash: feature/x goes to feature-x.
  EXPECT_EQ(ask_coordinator(AddWorktree{"~/Code/app", "feature/x", std::nullopt}),
            ipc::CoordinatorReply(ipc::reply::Worktree{app + ".worktrees/feature-x"}));
  EXPECT_EQ(git(app + ".worktrees/feature-x", {"symbolic-ref", "--short", "HEAD"}), "feature/x\n");

  struct Case {
    AddWorktree request;
    std::string failure;
  };
  // The first case relies on the worktree added above. Folders that can't be used are named in the
  // failure just as the request spelled them, so the empty one leaves a message that starts with a
  // space. Names with a leading dash must be refused, since git would read them as options.
  const Case cases[] = {
      {{"~/Code/app", "feature/x", std::nullopt}, app + ".worktrees/feature-x is there already"},
      {{"Code/app", "y", std::nullopt}, "Code/app isn't there"},
      {{"~nobody/app", "y", std::nullopt}, "~nobody/app isn't there"},
      {{"-x", "y", std::nullopt}, "-x isn't there"},
      {{"", "y", std::nullopt}, " isn't there"},
      {{home(), "y", std::nullopt}, home() + " isn't in a git repository"},
      {{app, "-x", std::nullopt}, "\u201c-x\u201d isn't a name git takes for a branch"},
      {{app, "y", "-x"}, "\u201c-x\u201d isn't a name git takes for a branch"},
      {{app, "y", "nosuch"}, "not a valid object name: 'nosuch'"},
  };
  for (const Case& c : cases) {
    // A request that is wrongly accepted shows up here as "(not Failed)", so it can't match an
    // expected message.
    EXPECT_EQ(failure_text(ask_coordinator(c.request)), c.failure) << c.request.repository;
  }
}

TEST_F(GitRequests, AClientThatGoesEndsItsGitRunAndFreesItsConnection) {
  const std::string app = home() + "/Code/app";
  make_repository(app);
  // The hook names itself, then waits in a child of its own, as a hook
  // stuck on a network or a lock would.
  const std::string pid_file = sandbox_.root() + "/hook.pid";
  // Git runs this hook at the end of `worktree add` and waits for it, which keeps the request
  // unfinished for as long as the hook sleeps.
  const std::string hook = app + "/.git/hooks/post-checkout";
  // The process id is written under another name and then moved into place: the test waits only
  // for the file to exist, and would otherwise be able to read it while still empty.
  std::ofstream(hook) << "#!/bin/sh\necho $$ > '" << pid_file << ".new'\nmv '" << pid_file
                      << ".new' '" << pid_file << "'\nsleep 600\n";
  // Git skips a hook that isn't executable.
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
  auto coordinator = sandbox_.start_coordinator();
  const size_t sockets_before = test_support::open_sockets(coordinator.pid());

  pid_t git_group = 0;
  {
    auto client = ipc::Client::open(sandbox_.coordinator_endpoint(), "marlinth-cli");
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send(
        ipc::CoordinatorRequest(ipc::request::AddWorktree{"~/Code/app", "hooked", std::nullopt})));
    ASSERT_TRUE(wait_for(
        "the hook to start", [&] { return std::filesystem::exists(pid_file); }, kPatience));
    pid_t hook_pid = 0;
    ASSERT_TRUE(std::ifstream(pid_file) >> hook_pid);
    // The hook inherits its process group from git, so its id leads to the group that holds git,
    // the hook and the hook's sleep.
    git_group = ::getpgid(hook_pid);
    // Guards the kill below: a group of 0 would signal the test's own group, and the -1 of a
    // failed lookup would turn into process 1.
    ASSERT_GT(git_group, 0);
    // Git needs a group apart from the coordinator's, or ending the whole group would end the
    // coordinator too.
    EXPECT_NE(git_group, ::getpgid(coordinator.pid()));
    // The client goes without waiting for its reply, as one killed would.
  }
  const bool ended = wait_for(
      "git and its hook to end", [&] { return test_support::running_in_group(git_group) == 0; },
      kPatience);
  // Clears up after a failure, so that the sleep doesn't outlive the test by minutes.
  if (!ended) ::kill(-git_group, SIGKILL);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(wait_for(
      "the coordinator to close the connection",
      [&] { return test_support::open_sockets(coordinator.pid()) <= sockets_before; }, kPatience));

  // The coordinator must still answer, and git still work in that repository, after the run that
  // was cut short.
  const auto reply = ask_coordinator(ipc::request::ListProjects{"~/Code/app", {}});
  ASSERT_TRUE(std::holds_alternative<ipc::reply::Projects>(reply)) << failure_text(reply);
  EXPECT_EQ(std::get<ipc::reply::Projects>(reply).projects.at(0).repo_folder, app);
}

TEST_F(GitRequests, WithoutGitTheProjectListFails) {
  const std::string empty_bin = sandbox_.root() + "/empty-bin";
  std::filesystem::create_directories(empty_bin);
  // Only the coordinator gets the empty PATH. It is started by its full path, so it still runs.
  auto coordinator = sandbox_.start_coordinator({{"PATH", empty_bin}});
  EXPECT_EQ(failure_text(ask_coordinator(ipc::request::ListProjects{})),
            "git wasn't found; install it, or put it on the PATH");
}

}  // namespace
}  // namespace marlinth::daemon::testing
