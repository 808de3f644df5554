// `marlinth terminfo`: the entry as ncurses' own tools read it (tic, infocmp,
// tput), its install into a private home, and the refusals that come before
// anything runs.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.hpp"
#include "ipc/session_id.hpp"
#include "pane_screen.hpp"
#include "shells/child_output.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;

// Printed on standard output for the help words and after the message for a wrong word or
// argument. A refused host gets its message without it.
const std::string kTerminfoUsage =
    "Usage:\n"
    "  marlinth terminfo                      Print Marlinth's terminfo entry\n"
    "  marlinth terminfo install              Install it for you (in ~/.terminfo)\n"
    "  marlinth terminfo install --host DEST  Install it on a host, over SSH (DEST as for ssh)\n"
    "\n"
    "With the entry installed, `terminal.term = \"auto\"` tells programs TERM=marlinth. Over\n"
    "SSH, hosts without it are told xterm-256color, or get it installed the first time with\n"
    "`terminal.ssh_terminfo = \"install\"`.\n";

// What a shell command line prints on standard output and error together.
shells::ChildOutput shell_output(const std::string& command) {
  // The redirection is added to the end of the text, so it covers just the last command of a line.
  // Callers pass a single command.
  const std::vector<std::string> args{"-c", command + " 2>&1"};
  auto ran = shells::run_for_output("/bin/sh", args, {kPatience, 1 << 20});
  EXPECT_TRUE(ran) << command;
  // A fatal assertion can't be used in a function that returns a value, so a failed run is
  // recorded above and an empty result is handed back.
  return ran ? *ran : shells::ChildOutput{};
}

TEST(Terminfo, PrintsTheEntryThatTicCompilesWithoutAWarning) {
  Sandbox sandbox;
  const auto printed = sandbox.run({"terminfo"});
  ASSERT_EQ(printed.status, 0) << printed.err;
  // The size is pinned, so any edit to the entry has to update this number too.
  EXPECT_EQ(printed.out.size(), 1000u);
  EXPECT_TRUE(printed.out.ends_with("\n"));
  const fs::path entry = sandbox.root() + "/work/marlinth.terminfo";
  test_support::put_file(entry, printed.out);
  // With -c tic checks the file without installing anything, and -x makes it accept capability
  // names outside the standard set. Warnings don't change its exit status, so the output must be
  // empty as well.
  const auto checked = shell_output("tic -c -x '" + entry.string() + "'");
  EXPECT_TRUE(checked.exited_zero);
  EXPECT_EQ(checked.output, "");
}

TEST(Terminfo, InstallsForTheUserWhereNcursesFindsIt) {
  Sandbox sandbox;
  const std::string folder = sandbox.root() + "/home/.terminfo";
  const auto installed = sandbox.run({"terminfo", "install"});
  ASSERT_EQ(installed.status, 0) << installed.err;
  EXPECT_EQ(installed.out, "Installed Marlinth's terminfo entry in " + folder + ".\n");

  // The -A option makes infocmp look in this folder, so an entry installed elsewhere on the
  // machine can't answer in its place. Without -x it would leave out the extended names checked
  // below.
  const auto described = shell_output("infocmp -x -A '" + folder + "' marlinth");
  ASSERT_TRUE(described.exited_zero) << described.output;
  // infocmp prints an escape as the two characters \E, hence the doubled backslashes. Setulc
  // splits one number into red, green and blue: for 16744448 (0xFF8000), dividing by 65536 gives
  // 255, dividing by 256 and masking with 255 gives 128, and masking alone gives 0, so the
  // sequence ends in 255:128:0.
  for (const char* capability :
       {"marlinth|Marlinth terminal emulator,",
        "kbs=^?",
        "Tc,",
        "smxx=\\E[9m",
        "rmxx=\\E[29m",
        "Su,",
        "Smulx=\\E[4:%p1%dm",
        "Setulc=\\E[58:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%dm",
        "Ss=\\E[%p1%d q",
        "Se=\\E[0 q",
        "Sync=\\E[?2026%?%p1%{1}%-%tl%eh%;",
        "BD=\\E[?2004l",
        "BE=\\E[?2004h",
        "PE=\\E[201~",
        "PS=\\E[200~",
        "fd=\\E[?1004l",
        "fe=\\E[?1004h",
        "kxIN=\\E[I",
        "kxOUT=\\E[O",
        "Ms=\\E]52;%p1%s;%p2%s\\007"}) {
    EXPECT_NE(described.output.find(capability), std::string::npos) << capability;
  }

  struct Case {
    std::string args;
    std::string bytes;
  };
  // tput evaluates the parameters, which the text comparison above can't show. Sync subtracts 1
  // from its argument and tests the result: 1 gives 0, which is false and picks "h" (begin), while
  // 2 gives 1 and picks "l" (end).
  for (const Case& c : std::vector<Case>{{"Sync 1", "\x1b[?2026h"},
                                         {"Sync 2", "\x1b[?2026l"},
                                         {"Ss 4", "\x1b[4 q"},
                                         {"Se", "\x1b[0 q"}}) {
    const auto put = shell_output("TERMINFO='" + folder + "' tput -T marlinth " + c.args);
    EXPECT_TRUE(put.exited_zero) << c.args;
    EXPECT_EQ(put.output, c.bytes) << c.args;
  }
}

// A session host asked for `--term auto` with the shell integration tells
// its program TERM=marlinth once the entry is installed in its home, and
// xterm-256color before: the real bash in the pane reports it from the rc
// file the integration loads.
TEST(Terminfo, ASessionHostGivesItsShellTheEntryInstalledInItsHome) {
  // The empty home and the unset variables leave just the system's own folders to search. An entry
  // found there would make the case before the install report marlinth as well, so the test can't
  // tell the two apart and is skipped.
  if (shell_output("env -u TERMINFO -u TERMINFO_DIRS HOME=/nonexistent infocmp marlinth")
          .exited_zero)
    GTEST_SKIP() << "the marlinth entry is installed system-wide";
  Sandbox sandbox;
  // Either variable could lead the host to an entry outside the sandbox's home, so both are
  // cleared before a host starts.
  sandbox.set_env("TERMINFO", std::nullopt);
  sandbox.set_env("TERMINFO_DIRS", std::nullopt);
  // This test reads the screen as an outside program would.
  const std::string settings = sandbox.root() + "/config/settings.toml";
  test_support::put_file(settings, "[control]\noutside_programs = true\n");
  sandbox.set_env("MARLINTH_CONFIG", settings);
  // bash reads this file when it starts, so the TERM it was given appears on the pane's screen
  // without anything being typed.
  test_support::put_file(sandbox.root() + "/home/.bashrc", "echo \"TERM is $TERM\"\n");
  struct Case {
    bool installed;
    ipc::SessionId id;
    std::string term;
  };
  // The order matters: the install lasts for the rest of the sandbox, so the case without it has
  // to come first. Each host has its own id, so the second pane can't be mistaken for the first.
  for (const Case& c : std::vector<Case>{{false, ipc::SessionId{0x7e1}, "xterm-256color"},
                                         {true, ipc::SessionId{0x7e2}, "marlinth"}}) {
    if (c.installed) {
      const auto installed = sandbox.run({"terminfo", "install"});
      ASSERT_EQ(installed.status, 0) << installed.err;
    }
    ChildProcess host(MARLINTH_BUILD_DIR "/src/session/marlinth-session",
                      {"serve", "--id", ipc::format_session_id(c.id), "--rows", "24", "--cols",
                       "80", "--term", "auto", "--shell-integration", "--", "bash"});
    // The host prints this once it is serving; reading its screen sooner could find nothing to
    // connect to.
    ASSERT_EQ(host.read_line(), "ready") << c.term;
    PaneScreen pane(c.id);
    const std::string screen = pane.wait_for_text("TERM is " + c.term);
    EXPECT_NE(screen.find("TERM is " + c.term), std::string::npos) << screen;
  }
}

// Every refusal is settled from the arguments alone, with status 2 and nothing on standard output.
// Wrong words get the usage after the message; a bad host gets just the message, quoted with its
// control characters escaped.
TEST(Terminfo, WordsAndArgumentsItRefuses) {
  Sandbox sandbox;
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Blank hosts are judged by more than ASCII: U+3000 is a space too and is refused, though it is
  // shown as it stands where a tab becomes \t.
  const std::vector<Case> cases{
      {{"terminfo", "bogus"}, "unknown command \"bogus\"\n\n" + kTerminfoUsage},
      {{"terminfo", "install", "--host"}, "unknown arguments\n\n" + kTerminfoUsage},
      {{"terminfo", "install", "now"}, "unknown arguments\n\n" + kTerminfoUsage},
      {{"terminfo", "install", "now", "please"}, "unknown arguments\n\n" + kTerminfoUsage},
      // ssh would read these as an option that runs a command.
      {{"terminfo", "install", "--host", "-oProxyCommand=touch ran"},
       "\"-oProxyCommand=touch ran\" can't be a host"},
      {{"terminfo", "install", "--host", "-"}, "\"-\" can't be a host"},
      // A line break would write a line of its own into terminfo-hosts.
      {{"terminfo", "install", "--host", "db\nalice@evil:22"},
       "\"db\\nalice@evil:22\" can't be a host"},
      // An empty line in terminfo-hosts names no host, nor does a blank one.
      {{"terminfo", "install", "--host", ""}, "\"\" can't be a host"},
      {{"terminfo", "install", "--host", " "}, "\" \" can't be a host"},
      {{"terminfo", "install", "--host", "\t"}, "\"\\t\" can't be a host"},
      {{"terminfo", "install", "--host", " \t\r "}, "\" \\t\\r \" can't be a host"},
      {{"terminfo", "install", "--host", "\u3000"}, "\"\u3000\" can't be a host"},
  };
  for (const Case& c : cases) {
    const auto result = sandbox.run(c.args);
    EXPECT_EQ(result.status, 2) << c.args.back();
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "marlinth: " + c.err + "\n") << c.args.back();
  }
  // Checked once after all cases: no refused host may have run its command or left a line in the
  // hosts file.
  EXPECT_FALSE(fs::exists(sandbox.root() + "/work/ran"));
  EXPECT_FALSE(fs::exists(sandbox.root() + "/state/marlinth/terminfo-hosts"));

  // A help word ends the reading, so whatever follows it is ignored and isn't an error.
  for (const char* word : {"help", "-h", "--help"}) {
    const auto result = sandbox.run({"terminfo", word, "ignored"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, kTerminfoUsage) << word;
  }
}

// These run without a host, so each failure is local: no home to install into, no tic to run, or a
// folder that can't be made. All of them end with status 2.
TEST(Terminfo, LocalInstallFailures) {
  Sandbox sandbox;
  struct Case {
    const char* what;
    Env env;
    std::string err;
  };
  // An unset HOME and an empty one get the same answer. The last case narrows PATH to one folder
  // without tic, so starting it fails with "no such file" and the message says where tic comes
  // from.
  const std::vector<Case> cases{
      // An empty home would install under the working folder.
      {"empty HOME", {{"HOME", ""}}, "marlinth: no home folder\n"},
      {"no HOME", {{"HOME", std::nullopt}}, "marlinth: no home folder\n"},
      {"no tic",
       {{"PATH", sandbox.root() + "/bin"}},
       "marlinth: running tic (it comes with ncurses): No such file or directory (os error 2)\n"},
  };
  for (const Case& c : cases) {
    const auto result = sandbox.run({"terminfo", "install"}, RunOptions().with_env(c.env));
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.err, c.err) << c.what;
  }
  // With an empty HOME, "/.terminfo" could otherwise turn into a relative path, and this is where
  // it would have landed.
  EXPECT_FALSE(fs::exists(sandbox.root() + "/work/.terminfo"));

  const std::string blocked_home = sandbox.root() + "/blocked";
  // A plain file already has the name the folder needs, so creating the folder fails, and the
  // error must carry both the full path and the system's reason.
  test_support::put_file(blocked_home + "/.terminfo", "a file in the folder's place");
  const auto blocked =
      sandbox.run({"terminfo", "install"}, RunOptions().with_env({{"HOME", blocked_home}}));
  EXPECT_EQ(blocked.status, 2);
  EXPECT_EQ(blocked.err,
            "marlinth: creating " + blocked_home + "/.terminfo: Not a directory (os error 20)\n");
}

}  // namespace
}  // namespace marlinth::cli::testing
