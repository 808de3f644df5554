// Unix discovery over a made-up root of real files, links and programs: the
// rooted system maps every absolute path below a temporary folder and runs
// the real programs (small scripts) found there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "shells/child_output.hpp"
#include "shells/discovery.hpp"
#include "support/env_guard.hpp"

namespace marlinth::shells {
namespace {

namespace fs = std::filesystem;

// Paths get the root put in front on the way in and taken off on the way out, so discovery sees
// plain absolute names while the real OsShellSystem does the work. The registry queries answer
// with nothing.
class RootedSystem : public ShellSystem {
 public:
  RootedSystem(fs::path root, std::string path) : root_(std::move(root)), path_(std::move(path)) {}

  std::optional<std::string> env_var(std::string_view name) const override {
    // An empty path_ is reported as an unset PATH, which is how discover("") tests that situation.
    // Other variables look unset too, so the machine's own environment cannot leak into the
    // results.
    if (name != "PATH" || path_.empty()) return std::nullopt;
    return path_;
  }
  bool is_file(std::string_view path) const override { return os_.is_file(under(path)); }
  bool dir_has_entries(std::string_view path) const override {
    return os_.dir_has_entries(under(path));
  }
  std::optional<std::string> read_text(std::string_view path) const override {
    return os_.read_text(under(path));
  }
  std::optional<std::string> canonicalize(std::string_view path) const override {
    auto real = os_.canonicalize(under(path));
    if (!real) return std::nullopt;
    std::string root = root_.string();
    // A file that resolves to <root>/usr/bin/zsh is reported as /usr/bin/zsh, the form the
    // expected rows use. The prefix test works only because SetUp stores root_ already resolved. A
    // link that leads out of the root keeps its real path.
    if (real->starts_with(root)) return real->substr(root.size());
    return real;
  }
  std::vector<std::string> registry_subkeys(std::string_view) const override { return {}; }
  std::optional<RegValue> registry_value(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
  std::optional<std::string> run_output(std::string_view program,
                                        std::span<const std::string> args) const override {
    // Only the program is moved below the root. Arguments go through unchanged, and absolute paths
    // inside a script mean the machine's own files.
    return os_.run_output(under(program), args);
  }

 private:
  // Joined as strings because the / operator of fs::path drops the left side when the right side
  // is absolute, which would reach the real system. Callers must pass a path that starts with a
  // slash, as nothing is inserted between the two.
  std::string under(std::string_view path) const { return root_.string() + std::string(path); }

  fs::path root_;
  std::string path_;
  OsShellSystem os_;
};

class UnixDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/mrn-discovery-XXXXXX";
    // mkdtemp writes the final name into pattern, so that must be a writable array and not a
    // literal. The result is resolved because the temporary folder may itself sit behind a link,
    // and canonicalize could then not strip the prefix.
    root_ = fs::canonical(::mkdtemp(pattern));
  }
  // Links are removed as links and not followed, so one that points outside the root leaves its
  // target alone.
  void TearDown() override { fs::remove_all(root_); }

  void file(std::string_view path, std::string_view text = "", bool executable = false) {
    // The leading slash is cut so that the join stays below root_; an absolute right side would
    // replace it.
    fs::path at = root_ / path.substr(1);
    fs::create_directories(at.parent_path());
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // mode changes and before a test runs the file. A script still open for writing can be refused
    // execution.
    std::ofstream(at) << text;
    ::chmod(at.c_str(), executable ? 0755 : 0644);
  }
  void program(std::string_view path, std::string_view script) {
    file(path, "#!/bin/sh\n" + std::string(script) + "\n", true);
  }
  void link(std::string_view path, std::string_view target) {
    fs::path at = root_ / path.substr(1);
    fs::create_directories(at.parent_path());
    // The target is stored as given and is resolved from the link's own folder. Tests pass
    // relative targets such as usr/bin, because an absolute one would lead out of the root.
    fs::create_symlink(target, at);
  }
  std::vector<Shell> discover(std::string path, ShellPlatform platform = ShellPlatform::Linux) {
    RootedSystem system(root_, std::move(path));
    auto found = discover_shells(system, platform);
    // Clink belongs to the Windows command prompt, so each Unix run also checks that no such state
    // is reported.
    EXPECT_FALSE(found.clink);
    return found.discovered;
  }

  fs::path root_;
};

std::vector<std::string> rows(const std::vector<Shell>& shells) {
  std::vector<std::string> out;
  for (const auto& shell : shells) {
    std::string row = shell.id + " | " + shell.name + " | " + shell.program + " | " +
                      std::string(integration_word(shell.integration));
    for (const auto& arg : shell.args) row += " " + arg;
    out.push_back(row);
  }
  return out;
}

TEST_F(UnixDiscovery, CopiesLinksLoginShellsAndBashVersions) {
  file("/usr/bin/zsh");  // no execute permission: listed all the same
  link("/bin", "usr/bin");
  file("/usr/local/bin/zsh", "another zsh");
  file("/opt/shells/zsh", "a zsh only /etc/shells names");
  // Version 3.2 is too old for integration, so this copy is expected as None. Although its folder
  // leads PATH, the plain id bash goes to the copy in /usr/bin.
  program("/opt/old/bin/bash", "echo 'GNU bash, version 3.2.57(1)-release (x86_64-apple-darwin)'");
  // The outcome Full therefore depends on the test machine having a bash recent enough for
  // integration.
  program("/usr/bin/bash", "exec /usr/bin/bash \"$@\"");  // the real bash answers
  file("/usr/bin/mksh");
  // ksh and mksh are one file once links are resolved, so a single row is expected, under the name
  // ksh.
  link("/usr/bin/ksh", "mksh");
  file("/usr/bin/fish");
  // Only /opt/shells/zsh adds a row: the commented line and the relative sh are skipped, the
  // spaces around the path are trimmed, and fish is already known from PATH.
  file("/etc/shells",
       "# /etc/shells: valid login shells\r\n"
       "# /bin/zsh\r\n"
       "   /opt/shells/zsh   \r\n"
       "sh\r\n"
       "\r\n"
       "/usr/bin/fish");

  // The dot and the empty entry in PATH contribute nothing, and /bin repeats /usr/bin through the
  // link without doubling a row. Rows are grouped by shell, not by folder. A further copy carries
  // its path in both id and name, so ids stay unique.
  EXPECT_EQ(rows(discover("/opt/old/bin:.::/usr/bin:/bin")),
            (std::vector<std::string>{
                "zsh | zsh | /usr/bin/zsh | Full",
                "zsh:/usr/local/bin/zsh | zsh (/usr/local/bin/zsh) | /usr/local/bin/zsh | Full",
                "zsh:/opt/shells/zsh | zsh (/opt/shells/zsh) | /opt/shells/zsh | Full",
                "bash:/opt/old/bin/bash | bash (/opt/old/bin/bash) | /opt/old/bin/bash | None",
                "bash | bash | /usr/bin/bash | Full",
                "fish | fish | /usr/bin/fish | Full",
                "ksh | ksh | /usr/bin/ksh | None",
            }));
}

TEST_F(UnixDiscovery, OnlyTheExtraFoldersAndLoginShellsWithoutPath) {
  file("/usr/local/bin/nu");
  file("/home/linuxbrew/.linuxbrew/bin/pwsh");
  file("/opt/homebrew/bin/elvish");
  file("/usr/bin/dash");
  file("/etc/shells", "/usr/bin/dash\n/usr/bin/tcsh\n");  // tcsh is not there
  // With PATH unset, the first three come from folders searched in any case, and dash is found
  // only through /etc/shells. A listed login shell must also exist, which is why tcsh gives no
  // row.
  EXPECT_EQ(rows(discover("")),
            (std::vector<std::string>{
                "nu | Nushell | /usr/local/bin/nu | Full",
                "pwsh | PowerShell | /home/linuxbrew/.linuxbrew/bin/pwsh | Full",
                "elvish | elvish | /opt/homebrew/bin/elvish | None",
                "dash | dash | /usr/bin/dash | None",
            }));
}

TEST_F(UnixDiscovery, MacOsStartsBashFishAndZshAsLoginShells) {
  // Created in a different order from the expected rows, which shows that the listing follows its
  // own order of shells. Only zsh, bash and fish get -l.
  for (auto name : {"zsh", "fish", "nu", "pwsh", "dash"}) file("/usr/bin/" + std::string(name));
  program("/usr/bin/bash", "echo 'GNU bash, version 5.2.15(1)-release'");
  EXPECT_EQ(rows(discover("/usr/bin", ShellPlatform::MacOs)),
            (std::vector<std::string>{
                "zsh | zsh | /usr/bin/zsh | Full -l",
                "bash | bash | /usr/bin/bash | Full -l",
                "fish | fish | /usr/bin/fish | Full -l",
                "nu | Nushell | /usr/bin/nu | Full",
                "pwsh | PowerShell | /usr/bin/pwsh | Full",
                "dash | dash | /usr/bin/dash | None",
            }));
}

TEST_F(UnixDiscovery, BadBashesAreListedWithoutIntegrationAndCannotHoldItUp) {
  // exec replaces the script's shell with sleep, so the program itself never answers and the probe
  // has to give up on it.
  program("/a/bash", "exec sleep 1000");
  // The version follows 100 MiB of zero bytes, and the expected None shows that discovery does not
  // read that far for it.
  program("/b/bash", "head -c 104857600 /dev/zero; echo 'version 5.2'");
  program("/c/bash", "echo 'GNU bash, version 5.2'; exit 3");  // a failed run says nothing
  program("/d/bash", "echo 'no version here'");
  file("/etc/shells", "");  // an empty file lists nothing
  EXPECT_EQ(rows(discover("/a:/b:/c:/d")), (std::vector<std::string>{
                                               "bash | bash | /a/bash | None",
                                               "bash:/b/bash | bash (/b/bash) | /b/bash | None",
                                               "bash:/c/bash | bash (/c/bash) | /c/bash | None",
                                               "bash:/d/bash | bash (/d/bash) | /d/bash | None",
                                           }));
}

TEST_F(UnixDiscovery, LoginShellListIgnoresAFifo) {
  // Made by hand because mkfifo does not create missing parent folders.
  fs::create_directories(root_ / "etc");
  // Opening a FIFO for reading normally blocks until a writer appears, and here none ever does.
  // Reading it like a regular file would hang discovery, so the list has to be passed over while
  // zsh is still found through PATH.
  ASSERT_EQ(::mkfifo((root_ / "etc/shells").c_str(), 0600), 0);
  file("/usr/bin/zsh");
  EXPECT_EQ(rows(discover("/usr/bin")),
            std::vector<std::string>{"zsh | zsh | /usr/bin/zsh | Full"});
}

TEST(LoginShellLines, TrimmedAbsoluteLinesOnly) {
  // Trimming touches the ends only, so /a b keeps its inner space. The relative bin/bash is
  // dropped, and the last line counts even though no newline ends it.
  EXPECT_EQ(login_shell_lines("/bin/sh\r\n # x\n\t/usr/bin/zsh \r\nbin/bash\n\n\r\n/a b\n/last"),
            (std::vector<std::string>{"/bin/sh", "/usr/bin/zsh", "/a b", "/last"}));
  EXPECT_TRUE(login_shell_lines("").empty());
  EXPECT_TRUE(login_shell_lines("\r\r\n").empty());
}

TEST(ChildOutput, OutputIsCappedAndAHangIsKilledAtTheDeadline) {
  const std::vector<std::string> flood{"-c", "head -c 104857600 /dev/zero"};
  auto big = run_for_output("/bin/sh", flood, {std::chrono::seconds(60), 1024 * 1024});
  ASSERT_TRUE(big);
  EXPECT_EQ(big->output.size(), 1024u * 1024u);
  // The child writes 100 MiB against a cap of 1 MiB and still ends normally. The surplus must have
  // been read and thrown away: closing the pipe at the cap would have made head fail.
  EXPECT_TRUE(big->exited_zero);

  // A grandchild holding the pipe open: the group is killed with the shell.
  const std::vector<std::string> hang{"-c", "sleep 1000 & echo started; wait"};
  auto hung = run_for_output("/bin/sh", hang, {std::chrono::milliseconds(300), 4096});
  // A timeout is still a result, with the flag set and the output gathered so far kept. Only a
  // program that cannot be started gives nullopt, as the last check of this test shows.
  ASSERT_TRUE(hung);
  EXPECT_TRUE(hung->timed_out);
  EXPECT_FALSE(hung->exited_zero);
  EXPECT_EQ(hung->output, "started\n");

  // Error output is not part of the result, and a non-zero exit keeps what was printed, leaving
  // the caller to decide whether to use it.
  const std::vector<std::string> fails{"-c", "echo out; echo err >&2; exit 7"};
  auto failed = run_for_output("/bin/sh", fails, {std::chrono::seconds(60), 4096});
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->output, "out\n");
  EXPECT_FALSE(failed->exited_zero);
  EXPECT_FALSE(run_for_output("/nonexistent/program", {}, {std::chrono::seconds(1), 16}));
}

// What the child prints is parsed (bash's "version" line), so a user's
// language must not reach it, whether it is set by LC_ALL or by LANG.
TEST(ChildOutput, TheProgramRunsInTheCLocale) {
  struct Case {
    std::optional<std::string> lc_all;
    std::optional<std::string> lang;
    std::string seen;
  };
  // LC_ALL outranks LANG, so forcing it to C is enough and LANG may pass through as it was. In the
  // last case nothing follows the bar because LANG stays unset.
  const std::vector<Case> cases = {
      {"de_DE.UTF-8", "de_DE.UTF-8", "C|de_DE.UTF-8"},
      {std::nullopt, "fr_FR.UTF-8", "C|fr_FR.UTF-8"},
      {std::nullopt, std::nullopt, "C|"},
  };
  const std::vector<std::string> show{"-c", "printf '%s|%s' \"$LC_ALL\" \"$LANG\""};
  for (const auto& c : cases) {
    test_support::EnvGuard env;
    env.set("LC_ALL", c.lc_all);
    env.set("LANG", c.lang);
    auto ran = run_for_output("/bin/sh", show, {std::chrono::seconds(60), 4096});
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->output, c.seen);
  }
}

TEST(OsShellSystem, ThisMachinesShells) {
  const OsShellSystem system;
  auto found = discover_shells(system, ShellPlatform::Linux).discovered;
  // The pointer refers into found, so it holds only while that vector is left unchanged.
  auto with_id = [&](std::string_view id) -> const Shell* {
    for (const auto& shell : found)
      if (shell.id == id) return &shell;
    return nullptr;
  };
  // The expectations below need all of these programs, so a single absent one skips the whole test
  // and does not fail it.
  for (auto id : {"bash", "zsh", "fish", "dash", "mksh", "tcsh", "ksh"}) {
    if (!fs::exists(fs::path("/usr/bin") / id)) GTEST_SKIP() << id << " is not installed";
  }
  // /bin is a link to /usr/bin on merged-/usr systems: each shell once.
  for (auto id : {"bash", "zsh", "fish", "dash", "tcsh", "ksh"}) {
    // The assertion ends the test on a missing shell, which is what lets the lines after the loop
    // dereference with_id without checking. mksh is absent from this loop because it may be the
    // file behind ksh and then has no entry of its own.
    ASSERT_NE(with_id(id), nullptr) << id;
    EXPECT_EQ(std::ranges::count_if(found, [&](const Shell& s) { return s.name == id; }), 1) << id;
  }
  EXPECT_EQ(with_id("bash")->integration, IntegrationLevel::Full);  // after a real probe
  EXPECT_EQ(with_id("zsh")->integration, IntegrationLevel::Full);
  EXPECT_EQ(with_id("fish")->integration, IntegrationLevel::Full);
  EXPECT_EQ(with_id("ksh")->integration, IntegrationLevel::None);
  // ksh goes through its alternatives link; if it ends at mksh, mksh is that same shell.
  auto ksh = system.canonicalize(with_id("ksh")->program);
  ASSERT_TRUE(ksh);
  if (ksh->ends_with("/mksh")) {
    EXPECT_EQ(with_id("mksh"), nullptr);
  }
  // The login flag is a macOS matter; on Linux no shell gets arguments.
  for (const auto& shell : found) EXPECT_TRUE(shell.args.empty()) << shell.id;
}

}  // namespace
}  // namespace marlinth::shells
