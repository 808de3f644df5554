// The whole road with the real programs: marlinthd (beside the session host,
// so that it starts it for new panes) and the test application linked to
// it; the client opens, lists, splits, focuses, sends text that reaches the
// shell, notifies and sets statuses, opens panes in new git worktrees, and
// finally stops everything.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "git_repos.hpp"
#include "harness.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "pane_screen.hpp"
#include "process_status.hpp"

namespace marlinth::cli::testing {
namespace {

std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const auto tab = line.find('\t', start);
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string bin = sandbox_.root() + "/bin";
    std::filesystem::create_hard_link(MARLINTH_BUILD_DIR "/src/daemon/marlinthd",
                                      bin + "/marlinthd");
    std::filesystem::create_hard_link(MARLINTH_BUILD_DIR "/src/session/marlinth-session",
                                      bin + "/marlinth-session");
    // The client run from here is an outside program; let it drive panes.
    const std::string settings = sandbox_.root() + "/config/settings.toml";
    std::ofstream(settings) << "[control]\noutside_programs = true\n";
    sandbox_.set_env("MARLINTH_CONFIG", settings);
    coordinator_.emplace(bin + "/marlinthd", std::vector<std::string>{}, ChildProcess::Env{},
                         ChildProcess::Stderr::Inherit);
    ASSERT_EQ(coordinator_->read_line(), "ready");
    app_.emplace(MARLINTH_BUILD_DIR "/tests/support/fake_app/marlinth-app",
                 std::vector<std::string>{}, ChildProcess::Env{}, ChildProcess::Stderr::Inherit);
    ASSERT_EQ(app_->read_line(), "linked");
  }

  void TearDown() override {
    // Whatever a failed test left running ends with the sandbox.
    (void)sandbox_.run({"stop", "--yes"});
  }

  // A successful run's standard output.
  std::string ok(const std::vector<std::string>& args) {
    const auto result = sandbox_.run(args);
    EXPECT_EQ(result.err, "") << args[0];
    EXPECT_EQ(result.status, 0) << args[0];
    return result.out;
  }

  // A new tab running bash without rc files, so its screen is predictable.
  ipc::SessionId new_bash_tab() {
    const std::string opened = ok({"new-tab", "--", "bash", "--norc", "--noprofile"});
    auto pane = ipc::parse_session_id(opened.substr(0, 16));
    if (opened.size() != 17 || !pane) throw std::runtime_error("new-tab printed " + opened);
    return *pane;
  }

  Sandbox sandbox_;
  std::optional<ChildProcess> coordinator_;
  std::optional<ChildProcess> app_;
};

TEST_F(EndToEnd, DrivesPanesAndStopsEverything) {
  const std::string work = sandbox_.root() + "/work";

  const std::string first = ok({"new-tab"});
  ASSERT_EQ(first.size(), 17u) << first;
  const std::string pane = first.substr(0, 16);
  EXPECT_TRUE(std::filesystem::exists(sandbox_.runtime_dir() + "/" + pane + ".sock"));

  auto plain = lines(ok({"list", "--plain"}));
  ASSERT_EQ(plain.size(), 1u);
  auto row = fields(plain[0]);
  ASSERT_EQ(row.size(), 8u) << plain[0];
  EXPECT_EQ(row[0], pane);
  EXPECT_EQ(row[1], "1");
  EXPECT_EQ(row[4], work);
  EXPECT_EQ(row[5], "focused");
  EXPECT_EQ(row[6], "0");
  EXPECT_EQ(row[7], "");
  const std::string title = row[3];

  const auto table = lines(ok({"list"}));
  ASSERT_EQ(table.size(), 2u);
  const size_t width = std::max<size_t>(5, title.size());
  EXPECT_EQ(table[0],
            "PANE              WIN  TAB  TITLE" + std::string(width - 5, ' ') + "  FOLDER");
  EXPECT_EQ(table[1], pane + "    1  " + std::string(3 - row[2].size(), ' ') + row[2] + "  " +
                          title + std::string(width - title.size(), ' ') + "  " + work +
                          "  focused");

  // Requests that go straight to the pane's session host.
  EXPECT_EQ(ok({"send-text", "--pane", pane, "echo", "hello", "--enter"}), "");
  EXPECT_EQ(ok({"send-text", "--pane", pane, "--paste", "pasted"}), "");
  EXPECT_EQ(ok({"notify", "--pane", pane, "--title", "Build", "finished"}), "");
  EXPECT_EQ(ok({"status", "--pane", pane, "working"}), "");

  const std::string second = ok({"split", "--pane", pane, "--down"});
  ASSERT_EQ(second.size(), 17u);
  EXPECT_NE(second, first);
  plain = lines(ok({"list", "--plain"}));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(fields(plain[1])[0], second.substr(0, 16));
  EXPECT_EQ(fields(plain[1])[2], row[2]) << "a split stays in its tab";
  EXPECT_EQ(fields(plain[1])[5], "focused");

  EXPECT_EQ(ok({"focus", "--pane", pane}), "");
  plain = lines(ok({"list", "--plain"}));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(fields(plain[0])[5], "focused");
  EXPECT_EQ(fields(plain[1])[5], "visible");

  // An unknown pane, as the application and the client say it.
  auto result = sandbox_.run({"focus", "--pane", "0000000000000bad"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "marlinth: no pane 0000000000000bad\n");
  result = sandbox_.run({"send-text", "--pane", "bad", "x"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "marlinth: no pane runs session 0000000000000bad (marlinth list shows the panes)\n");

  EXPECT_EQ(ok({"stop", "--yes"}), "Ended 2 sessions; the coordinator stopped.\n");
  EXPECT_EQ(coordinator_->wait_exit(), 0);
  EXPECT_FALSE(std::filesystem::exists(sandbox_.runtime_dir() + "/" + pane + ".sock"));
  result = sandbox_.run({"list"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "marlinth: Marlinth isn't running; open it, or run marlinth-app\n");
}

TEST_F(EndToEnd, NewPanesOpenInNewWorktrees) {
  const std::string root = std::filesystem::canonical(sandbox_.root()).string();
  for (const auto& [name, value] : test_support::git_home(root + "/home", root)) {
    sandbox_.set_env(name, value);
  }
  // The client runs in "work": a repository with a subfolder.
  test_support::make_repository(root + "/work");
  std::filesystem::create_directories(root + "/work/sub");
  const std::string worktrees = root + "/work.worktrees/";

  const std::string tab = ok({"new-tab", "--worktree", "feature/x"});
  ASSERT_EQ(tab.size(), 17u) << tab;
  EXPECT_EQ(test_support::git(worktrees + "feature-x", {"symbolic-ref", "--short", "HEAD"}),
            "feature/x\n");
  // A relative --cwd is the client's own subfolder.
  const std::string split =
      ok({"split", "--pane", tab.substr(0, 16), "--cwd", "sub", "--worktree", "feature/y"});
  ASSERT_EQ(split.size(), 17u) << split;
  auto plain = lines(ok({"list", "--plain"}));
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(fields(plain[0])[4], worktrees + "feature-x");
  EXPECT_EQ(fields(plain[1])[4], worktrees + "feature-y");

  // Failures: nothing is sent, git's own reason follows the branch.
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"new-tab", "--worktree", "feature/x"},
       "couldn't make a worktree for feature/x: " + worktrees + "feature-x is there already"},
      {{"new-tab", "--cwd", root + "/home", "--worktree", "feature/z"},
       "couldn't make a worktree for feature/z: " + root + "/home isn't in a git repository"},
      {{"split", "--worktree", "-x", "--pane", tab.substr(0, 16)},
       "couldn't make a worktree for -x: \u201c-x\u201d isn't a name git takes for a branch"},
  };
  for (const Case& c : cases) {
    const auto result = sandbox_.run(c.args);
    EXPECT_EQ(result.status, 2) << c.error;
    EXPECT_EQ(result.err, "marlinth: " + c.error + "\n");
    EXPECT_EQ(result.out, "");
  }
  EXPECT_EQ(lines(ok({"list", "--plain"})).size(), 2u);
}

// However the client ends while git makes its worktree (killed, stopped,
// or interrupted at its terminal with its whole process group), git and the
// hook it runs end with it: a hook that hangs holds nothing for long, and
// no pane opens.
TEST_F(EndToEnd, GitMakingAWorktreeEndsWithTheClient) {
  const std::string root = std::filesystem::canonical(sandbox_.root()).string();
  for (const auto& [name, value] : test_support::git_home(root + "/home", root)) {
    sandbox_.set_env(name, value);
  }
  const std::string repository = root + "/work";
  test_support::make_repository(repository);
  // The hook names itself in a file named after its worktree's folder, then
  // waits in a child of its own, as a hook stuck on a network or a lock would.
  const std::string hook = repository + "/.git/hooks/post-checkout";
  std::ofstream(hook) << "#!/bin/sh\npid_file=\"" << root << "/$(basename \"$PWD\").pid\"\n"
                      << "echo $$ > \"$pid_file.new\"\nmv \"$pid_file.new\" \"$pid_file\"\n"
                      << "sleep 600\n";
  std::filesystem::permissions(hook, std::filesystem::perms::owner_all);

  struct Case {
    std::string branch;
    int signal;
    bool whole_group;  // as a terminal sends an interrupt
  };
  const Case cases[] = {
      {"killed", SIGKILL, false},
      {"terminated", SIGTERM, false},
      {"interrupted", SIGINT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.branch);
    ChildProcess client(kClient, {"new-tab", "--cwd", repository, "--worktree", c.branch});
    const std::string pid_file = root + "/" + c.branch + ".pid";
    ASSERT_TRUE(test_support::wait_for(
        "the hook to start", [&] { return std::filesystem::exists(pid_file); }, kPatience));
    pid_t hook_pid = 0;
    ASSERT_TRUE(std::ifstream(pid_file) >> hook_pid);
    const pid_t git_group = ::getpgid(hook_pid);
    ASSERT_GT(git_group, 0);
    ASSERT_NE(git_group, client.pid());

    ASSERT_EQ(::kill(c.whole_group ? -client.pid() : client.pid(), c.signal), 0);
    EXPECT_EQ(client.wait_exit(), 128 + c.signal);
    const bool ended = test_support::wait_for(
        "git and its hook to end", [&] { return test_support::running_in_group(git_group) == 0; },
        kPatience);
    if (!ended) ::kill(-git_group, SIGKILL);
    EXPECT_TRUE(ended);
  }
  EXPECT_EQ(ok({"list", "--plain"}), "");
}

TEST_F(EndToEnd, SentTextReachesTheShell) {
  const ipc::SessionId pane = new_bash_tab();
  const std::string id = ipc::format_session_id(pane);
  PaneScreen screen(pane);
  // Each command prints what only running it can show, never its own text.
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {{"send-text", "--pane", id, "--enter", "echo", "typed-$((6*7))"}, "", "typed-42"},
      {{"send-text", "--pane", id, "echo raw-$((2+3))\r"}, "", "raw-5"},
      {{"send-text", "--pane", id, "--enter", "-"}, "echo piped-$((7+1))", "piped-8"},
      {{"send-text", "--pane", id, "--paste", "--enter", "echo pasted-$((3*3))"}, "", "pasted-9"},
      {{"send-text", "--pane", id, "--enter", "echo \"in $MARLINTH_SESSION\""}, "", "in " + id},
  };
  for (const auto& c : cases) {
    const auto result = sandbox_.run(c.args, RunOptions().with_input(c.input));
    EXPECT_EQ(result.status, 0) << c.shown << ": " << result.err;
    const std::string text = screen.wait_for_text(c.shown);
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
  }
}

// A pane opens where and with what it was asked for, or not at all: a folder
// that isn't there or a shell that isn't here is an error before anything
// starts, never a tab in the home folder running the default shell.
TEST_F(EndToEnd, NewPanesStartOnlyWhereAndWithWhatWasAsked) {
  const std::string first = ok({"new-tab"});
  ASSERT_EQ(first.size(), 17u) << first;
  const std::string pane = first.substr(0, 16);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case refused[] = {
      {{"new-tab", "--cwd", "/nonexistent"}, "marlinth: there's no folder \"/nonexistent\"\n"},
      {{"split", "--pane", pane, "--cwd", "/nonexistent"},
       "marlinth: there's no folder \"/nonexistent\"\n"},
      {{"new-tab", "--cwd", sandbox_.root() + "/bin/marlinthd"},
       "marlinth: there's no folder \"" + sandbox_.root() + "/bin/marlinthd\"\n"},
      {{"new-tab", "--shell", "nosuchshell"},
       "marlinth: there's no shell \"nosuchshell\" on this computer\n"},
      {{"split", "--pane", pane, "--shell", "bash:/nonexistent/bash"},
       "marlinth: there's no shell \"bash:/nonexistent/bash\" on this computer\n"},
  };
  for (const Case& c : refused) {
    const auto result = sandbox_.run(c.args);
    EXPECT_EQ(result.status, 2) << c.args.back();
    EXPECT_EQ(result.out, "") << c.args.back();
    EXPECT_EQ(result.err, c.err) << c.args.back();
  }
  EXPECT_EQ(lines(ok({"list", "--plain"})).size(), 1u) << "nothing started";

  // A folder relative to this command's folder is the one meant, wherever
  // the session host starts; a shell on the search path is one a tab can run.
  std::filesystem::create_directory(sandbox_.root() + "/work/sub");
  const std::string opened = ok({"new-tab", "--cwd", "sub", "--shell", "bash"});
  ASSERT_EQ(opened.size(), 17u) << opened;
  std::optional<std::string> folder;
  for (const auto& line : lines(ok({"list", "--plain"}))) {
    if (fields(line)[0] == opened.substr(0, 16)) folder = fields(line)[4];
  }
  EXPECT_EQ(folder, sandbox_.root() + "/work/sub");
}

}  // namespace
}  // namespace marlinth::cli::testing
