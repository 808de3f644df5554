// The client's entry: the command table, help and version texts, errors
// that come before any connection, the texts when nothing runs, and the
// broken-pipe rule. Every case runs the real program.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "child_process.hpp"
#include "git_repos.hpp"
#include "harness.hpp"

namespace marlinth::cli::testing {
namespace {

// Gives an empty string when the file can't be read, so a test that relies on the text should
// check that first.
std::string help_golden() {
  std::ifstream file(MARLINTH_SOURCE_DIR "/tests/cli/golden/help.txt");
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The whole line is compared, so it has to change together with the version, channel, commit and
// date built into the program.
const std::string kVersionLine = "marlinth 0.9.14 (stable, f1320f9, 2026-10-21)\n";

// The first word alone decides: further words are ignored, not refused. These texts were asked
// for, so they go to standard output with status 0, unlike the help that follows an unknown
// command.
TEST(Dispatch, HelpAndVersionWordsPrintTheirTexts) {
  Sandbox sandbox;
  const std::string help = help_golden();
  // A missing golden file would otherwise match a program that prints nothing.
  ASSERT_FALSE(help.empty());
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases{
      {{"help"}, help},
      {{"-h"}, help},
      {{"--help"}, help},
      {{"help", "extra"}, help},
      {{"-V"}, kVersionLine},
      {{"--version"}, kVersionLine},
      {{"--version", "x"}, kVersionLine},
  };
  for (const auto& c : cases) {
    const auto result = sandbox.run(c.args);
    EXPECT_EQ(result.status, 0) << c.args[0];
    EXPECT_EQ(result.out, c.out) << c.args[0];
    EXPECT_EQ(result.err, "") << c.args[0];
  }
}

// The short name has to be a working program of its own in the build folder, with the same version
// line.
TEST(Dispatch, ShortNameIsTheSameProgram) {
  Sandbox sandbox;
  RunOptions options;
  options.program = MARLINTH_BUILD_DIR "/src/cli/mrn";
  EXPECT_EQ(sandbox.run({"-V"}, options).out, kVersionLine);
}

// The system line differs between machines, so only the text before and after its middle is
// compared.
TEST(Dispatch, VersionBlockIgnoresFurtherArguments) {
  Sandbox sandbox;
  const auto result = sandbox.run({"version", "extra"});
  EXPECT_EQ(result.status, 0);
  const std::string head =
      "Marlinth 0.9.14\n"
      "Channel    Stable\n"
      "Commit     f1320f9\n"
      "Built      21 October 2026\n"
      "Target     x86_64-unknown-linux-gnu (release)\n"
      "System     ";
  ASSERT_TRUE(result.out.starts_with(head)) << result.out;
  EXPECT_TRUE(result.out.ends_with(" x86_64\nProtocol   36\n")) << result.out;
  // Five whole lines in the head, the system line and the protocol line make 7, which rules out
  // extra lines in the part that isn't compared.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 7);
}

// An unknown word gives status 2 and leaves standard output empty, so a script that reads the
// output never takes the help for a result. The help goes to standard error, after the message and
// a blank line.
TEST(Dispatch, WordsNotInTheTableAreUnknownCommands) {
  Sandbox sandbox;
  // Matching is exact: other cases and near misses of real words are unknown.
  for (const std::string word : {"HELP", "Help", "--HELP", "lists", "imgcats", "a\x1b[1mb"}) {
    const auto result = sandbox.run({word});
    EXPECT_EQ(result.status, 2) << word;
    EXPECT_EQ(result.out, "");
    // The one word with an escape character must come back with it spelled out, or it would switch
    // the terminal to bold.
    std::string shown = word == "a\x1b[1mb" ? "a\\u{1b}[1mb" : word;
    EXPECT_EQ(result.err, "marlinth: unknown command " + shown + "\n\n" + help_golden() + "\n")
        << word;
  }
}

// No coordinator runs in this sandbox, so a client that connected before it checked its arguments
// would say that Marlinth isn't running instead of naming the mistake.
TEST(Dispatch, ArgumentErrorsComeBeforeAnyConnection) {
  Sandbox sandbox;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Where two things are wrong, the cases fix which is told: `notify` without a message says so
  // even with no pane known, while `status done` passes the check of its word and then fails for
  // want of a pane. An empty pane ID is refused like any other bad one, so its message starts with
  // a space.
  const std::vector<Case> cases{
      {{"list", "--plain", "-x"}, "unknown option -x for `marlinth list`"},
      {{"focus", "now"}, "unknown option now for `marlinth focus`"},
      {{"focus", "--pane"}, "--pane needs a value"},
      {{"focus", "--pane", "xyz"}, "xyz isn't a pane ID (`marlinth list` shows them)"},
      {{"focus", "--pane", "-1"}, "-1 isn't a pane ID (`marlinth list` shows them)"},
      {{"focus", "--pane", ""}, " isn't a pane ID (`marlinth list` shows them)"},
      {{"focus"}, "not in a Marlinth pane: name one with --pane (`marlinth list` shows them)"},
      {{"new-tab", "vim"}, "unknown option vim; put the program after `--`"},
      {{"new-tab", "--down"}, "unknown option --down; put the program after `--`"},
      {{"new-tab", "--cwd"}, "--cwd needs a value"},
      {{"new-tab", "--worktree"}, "--worktree needs a value"},
      {{"new-tab", "--shell", "zsh", "--", "vim"},
       "give --shell or a program after `--`, not both"},
      {{"new-tab", "--pane", "xyz"}, "xyz isn't a pane ID (`marlinth list` shows them)"},
      {{"split", "--shell"}, "--shell needs a value"},
      {{"split", "--down"},
       "not in a Marlinth pane: name one with --pane (`marlinth list` shows them)"},
      {{"notify"}, "`marlinth notify` needs a message"},
      {{"notify", "--pane", "1"}, "`marlinth notify` needs a message"},
      {{"notify", "--title"}, "--title needs a value"},
      {{"status"}, "`marlinth status` needs working, waiting, done or clear"},
      {{"status", "--pane"}, "--pane needs a value"},
      {{"status", "done", "extra"}, "`marlinth status` takes one word, not also \"extra\""},
      {{"status", "CLEAR"},
       "`marlinth status` takes working, waiting, done or clear, not \"CLEAR\""},
      {{"status", "done"},
       "not in a Marlinth pane: name one with --pane (`marlinth list` shows them)"},
      {{"send-text", "hi"},
       "not in a Marlinth pane: name one with --pane (`marlinth list` shows them)"},
      {{"send-text", "--pane"}, "--pane needs a value"},
  };
  for (const auto& c : cases) {
    // A session that doesn't parse counts as no pane at all, so the commands that need one ask for
    // --pane and don't complain about the variable.
    const auto result = sandbox.run(c.args, RunOptions().with_env({{"MARLINTH_SESSION", "xyz"}}));
    EXPECT_EQ(result.status, 2) << c.args[0];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "marlinth: " + c.err + "\n") << c.args[0];
  }
  // Nor may any of these runs have started a coordinator, which would have left its socket here.
  EXPECT_FALSE(std::filesystem::exists(sandbox.runtime_dir() + "/coordinator.sock"));
}

// A refused word reads as the user typed it, bare, with only its control
// characters escaped; the subcommand tables that show it as a quoted literal
// keep doing so.
TEST(Dispatch, RefusedWordsAreShownAsTyped) {
  Sandbox sandbox;
  struct Case {
    std::vector<std::string> args;
    std::string message;
    // The command whose usage text follows the message, if any.
    std::optional<std::string> usage_of;
  };
  // Only `config` and `terminfo` put the word in quotes here. Quotes the user typed stay as they
  // are, next to an escaped tab. The bytes c2 9b are U+009B in UTF-8, a control character outside
  // ASCII; their literal is split before "2J" because the 2 would otherwise be read as a further
  // hex digit of the escape.
  const std::vector<Case> cases{
      {{"HELP"}, "unknown command HELP", "help"},
      {{"a\x1b[1mb\t\"c\""}, "unknown command a\\u{1b}[1mb\\t\"c\"", "help"},
      {{"new-tab", "vim"}, "unknown option vim; put the program after `--`", {}},
      {{"split", "--pane", "1", "v\rim\n"},
       "unknown option v\\rim\\n; put the program after `--`",
       {}},
      {{"list", "-x"}, "unknown option -x for `marlinth list`", {}},
      {{"focus", "-x"}, "unknown option -x for `marlinth focus`", {}},
      {{"focus",
        "\xc2\x9b"
        "2J"},
       "unknown option \\u{9b}2J for `marlinth focus`",
       {}},
      {{"shell-integration", "tcsh"}, "no shell integration for tcsh", "shell-integration"},
      {{"shell-integration", "\x7f"}, "no shell integration for \\u{7f}", "shell-integration"},
      {{"shells", "-p"}, "unknown option -p for `marlinth shells`", {}},
      {{"mcp", "extra"}, "unknown option extra", "mcp"},
      {{"stop", "--bogus"}, "unknown option --bogus", "stop"},
      {{"imgcat", "--\x1b"}, "unknown option --\\u{1b}", "imgcat"},
      {{"config", "Set\x1b"}, "unknown command \"Set\\u{1b}\"", "config"},
      {{"terminfo", "bogus"}, "unknown command \"bogus\"", "terminfo"},
  };
  // Usage texts by command, so that each is fetched once although several cases share it.
  std::map<std::string, std::string> usages;
  for (const auto& c : cases) {
    std::string expected = "marlinth: " + c.message;
    // The expected usage comes from the program's own --help, so these cases check that the error
    // repeats that text, not what the text says.
    if (c.usage_of && !usages.contains(*c.usage_of)) {
      const auto usage = sandbox.run({*c.usage_of, "--help"});
      ASSERT_EQ(usage.status, 0) << *c.usage_of;
      usages[*c.usage_of] = usage.out;
    }
    if (c.usage_of) expected += "\n\n" + usages[*c.usage_of];
    const auto result = sandbox.run(c.args);
    EXPECT_EQ(result.status, 2) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, expected + "\n") << c.message;
  }
}

// Commands that go through the coordinator say that Marlinth isn't running, while `notify`,
// `status` and `send-text` say that no pane runs the session. The ID is shown in its full 16
// digits however it was typed: 1f and +1F both give 000000000000001f.
TEST(Dispatch, NothingRunningIsSaidAndNothingIsStarted) {
  Sandbox sandbox;
  const std::string not_running =
      "marlinth: Marlinth isn't running; open it, or run marlinth-app\n";
  const std::string no_pane =
      "marlinth: no pane runs session 000000000000001f (marlinth list shows the panes)\n";
  struct Case {
    std::vector<std::string> args;
    Env env;
    std::string err;
  };
  // The case without a command sets DISPLAY on purpose: with a desktop at hand, starting the
  // application would be possible, and a valid session must still prevent it. A bad instance name
  // is told before the client looks for anything running.
  const std::vector<Case> cases{
      {{"list"}, {}, not_running},
      {{"list", "--plain"}, {}, not_running},
      {{"focus", "--pane", "1f"}, {}, not_running},
      {{"split", "--pane", "1f"}, {}, not_running},
      {{"new-tab"}, {}, not_running},
      // Inside a pane, no command asks the coordinator and never falls back
      // to starting the application.
      {{}, {{"MARLINTH_SESSION", "000000000000001f"}, {"DISPLAY", ":0"}}, not_running},
      {{"notify", "--pane", "1f", "hi"}, {}, no_pane},
      {{"status", "--pane", "+1F", "done"}, {}, no_pane},
      {{"send-text", "--pane", "1f", "hi"}, {}, no_pane},
      {{"send-text", "hi"}, {{"MARLINTH_SESSION", "1f"}}, no_pane},
      {{"list"},
       {{"MARLINTH_INSTANCE", "no good"}},
       "marlinth: MARLINTH_INSTANCE must be at most 16 letters, digits, '-' or '_'\n"},
  };
  for (const auto& c : cases) {
    const auto result = sandbox.run(c.args, RunOptions().with_env(c.env));
    EXPECT_EQ(result.status, 2) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST(Dispatch, WorktreeIsMadeBeforeAnythingElseAndNeedsAKnownFolder) {
  Sandbox sandbox;
  // Resolved first, so that the paths built from it hold no symbolic links even when the temporary
  // folder is reached through one.
  const std::string root = std::filesystem::canonical(sandbox.root()).string();
  // These variables give git a home of its own inside the sandbox, and they apply to each later
  // run there.
  for (const auto& [name, value] : test_support::git_home(root + "/home", root)) {
    sandbox.set_env(name, value);
  }
  test_support::make_repository(root + "/work");

  // Outside a pane, split fails only after the worktree is made; it stays.
  const auto result = sandbox.run({"split", "--worktree", "feature/x"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(
      result.err,
      "marlinth: not in a Marlinth pane: name one with --pane (`marlinth list` shows them)\n");
  // The slash stays in the branch name but becomes a dash in the folder name: feature/x is checked
  // out in work.worktrees/feature-x.
  EXPECT_EQ(test_support::git(root + "/work.worktrees/feature-x", {"symbolic-ref", "HEAD"}),
            "refs/heads/feature/x\n");

  // A client whose folder was removed under it cannot tell where to make one.
  test_support::ChildProcess client(
      "bash",
      {"-c",
       "cd \"$1\" && mkdir gone && cd gone && rmdir ../gone && exec \"$2\" new-tab --worktree y",
       "bash", root, kClient});
  // The shell removes the folder it stands in and then becomes the client through exec, so the
  // status read next is the client's own.
  EXPECT_EQ(client.read_stderr(), "marlinth: this command's folder isn't known\n");
  EXPECT_EQ(client.wait_exit(), 2);
}

// Whether a process has ended, reaped or not: it then shows no command line.
bool ended(pid_t pid) {
  // A file that can't be opened also reads as its end, which covers a process that is gone
  // altogether.
  std::ifstream command_line(fmt::format("/proc/{}/cmdline", pid));
  return command_line.peek() == std::char_traits<char>::eof();
}

// Linux lists a child under the thread that started it, so every thread of the process has to be
// read. The process must still exist, or opening its task folder throws.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid))) {
    std::ifstream listed(task.path() / "children");
    for (pid_t child = 0; listed >> child;) children.push_back(child);
  }
  return children;
}

// The client is killed while git is halfway through making a worktree. Asking again must give a
// complete one, not fail over the locked remains.
TEST(Dispatch, WorktreeHalfMadeByAKilledClientIsMadeWhenAskedAgain) {
  Sandbox sandbox;
  const std::string root = std::filesystem::canonical(sandbox.root()).string();
  for (const auto& [name, value] : test_support::git_home(root + "/home", root)) {
    sandbox.set_env(name, value);
  }
  test_support::make_repository(root + "/work");
  // git waits on a pipe nobody writes when it reads its configuration to
  // point the new worktree's HEAD at the branch: the worktree is locked
  // "initializing" then, and its HEAD names no commit.
  const std::string pipe = root + "/held.gitconfig";
  // Opening a named pipe to read blocks until someone opens it to write, which holds git at a
  // known point without any timing.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The condition matches only the git folder of the new worktree, so commands run in the main
  // repository don't read the pipe and aren't held.
  test_support::git(root + "/work", {"config", "includeIf.gitdir:**/worktrees/feature.path", pipe});

  // Through exec the shell's process becomes the client, so the pid used below for its children
  // and for the kill is the client's.
  test_support::ChildProcess client(
      "bash", {"-c", "cd \"$1\" && exec \"$2\" new-tab --worktree feature", "bash", root + "/work",
               kClient});
  // Once this file exists, git has begun to fill in the worktree's own folder, so the kill can't
  // come before there is something half made.
  EXPECT_TRUE(wait_for("git to be held", [&] {
    return std::filesystem::exists(root + "/work/.git/worktrees/feature/commondir");
  }));
  // git, and what ends git when the client ends.
  const std::vector<pid_t> started = children_of(client.pid());
  // The children have to be listed before the kill, since they get another parent afterwards. An
  // empty list would also make the later check that all have ended pass without checking anything.
  ASSERT_FALSE(started.empty());
  ::kill(client.pid(), SIGKILL);
  // A process ended by a signal is reported as 128 plus its number, here 128 + 9 = 137.
  EXPECT_EQ(client.wait_exit(), 128 + SIGKILL);
  EXPECT_TRUE(
      wait_for("git to end with the client", [&] { return std::ranges::all_of(started, ended); }));
  // The pipe gives way to an empty file of the same name. The setting in the repository still
  // points there, and with the pipe in place the next run would be held as well.
  std::filesystem::rename(pipe, pipe + ".old");
  std::ofstream(pipe).flush();

  // No coordinator is needed: outside a pane, `split` makes the worktree first and then fails for
  // want of a pane, so this very error shows that the worktree step went through.
  const auto result = sandbox.run({"split", "--worktree", "feature"});
  EXPECT_EQ(
      result.err,
      "marlinth: not in a Marlinth pane: name one with --pane (`marlinth list` shows them)\n");
  EXPECT_EQ(test_support::git(root + "/work.worktrees/feature", {"symbolic-ref", "HEAD"}),
            "refs/heads/feature\n");
  // A worktree still marked as being set up would be listed as locked.
  EXPECT_EQ(test_support::git(root + "/work", {"worktree", "list", "--porcelain"}).find("locked"),
            std::string::npos);
}

// Both cases give the same text. With a session that does parse, the client would try the
// coordinator and say that Marlinth isn't running.
TEST(Dispatch, NoCommandWithoutDesktopOrPaneSaysSo) {
  Sandbox sandbox;
  // A MARLINTH_SESSION that doesn't parse counts as outside a pane.
  for (const Env& env : {Env{}, Env{{"MARLINTH_SESSION", "xyz"}}}) {
    const auto result = sandbox.run({}, RunOptions().with_env(env));
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err,
              "marlinth: there's no desktop here to open Marlinth on; `marlinth help` lists the "
              "commands\n");
  }
}

// 141 is 128 + 13, the status a shell reports for a program ended by SIGPIPE, so `marlinth help |
// head` behaves like other tools, with no message on standard error.
TEST(Dispatch, BrokenPipeEndsQuietlyWith141) {
  Sandbox sandbox;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help"}, {"version"}, {"-V"}}) {
    const auto result = sandbox.run(args, RunOptions().reader_gone());
    EXPECT_EQ(result.status, 141) << args[0];
    EXPECT_EQ(result.err, "") << args[0];
  }
  // No crash report either.
  size_t files = 0;
  // The walk throws when the state folder is missing, so the sandbox has to have made it. Empty
  // folders in it are fine; only regular files count.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(sandbox.root() + "/state")) {
    if (entry.is_regular_file()) ++files;
  }
  EXPECT_EQ(files, 0u);
}

}  // namespace
}  // namespace marlinth::cli::testing
