// `marlinth ssh-term`: ssh's command line walked to the connection, the
// decision between marlinth and xterm-256color, and the install on first use.
// A stand-in `ssh` first on PATH records every run, so a case that must not
// run ssh fails when it does; real `ssh -G` reads a private config.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::put_file;
using test_support::read_file;

// Records each run as one line of its arguments, each followed by "|". As
// `ssh -G` it prints the canned output; otherwise (an install) it keeps what
// it was given on standard input and ends with the canned status.
class StandInSsh {
 public:
  // The script reads its canned output and status from files on each run, so a test can change
  // them after construction. Both files must exist before the first run, which is why the
  // constructor fills in defaults: ssh -G resolves to bob@db:22 and an install succeeds.
  explicit StandInSsh(const Sandbox& sandbox) : root_(sandbox.root() + "/ssh") {
    fs::create_directories(root_);
    const std::string script = sandbox.root() + "/bin/ssh";
    // The first argument alone tells the two kinds of run apart: -G prints the config file and
    // exits 0, anything else is taken as an install. The call is logged before that choice, so
    // both kinds leave a line.
    put_file(script,
             "#!/bin/sh\n"
             "for a in \"$@\"; do printf '%s|' \"$a\"; done >> '" +
                 root_ +
                 "/calls'\n"
                 "echo >> '" +
                 root_ +
                 "/calls'\n"
                 "if [ \"$1\" = -G ]; then cat '" +
                 root_ +
                 "/config'; exit 0; fi\n"
                 "cat > '" +
                 root_ +
                 "/input'\n"
                 "exit \"$(cat '" +
                 root_ + "/status')\"\n");
    ::chmod(script.c_str(), 0755);
    resolves_to("bob", "db", "22");
    install_ends(0);
    // The sandbox's bin folder comes first so that the script wins over a real ssh; the rest of
    // PATH stays, because the script itself needs cat.
    path_ = sandbox.root() + "/bin:" + std::getenv("PATH");
  }

  // The forwardagent line is padding that the reader has to skip, as real ssh -G prints many
  // settings besides these three.
  void resolves_to(const std::string& user, const std::string& host, const std::string& port) {
    put_file(root_ + "/config",
             "user " + user + "\nhostname " + host + "\nport " + port + "\nforwardagent no\n");
  }
  // Sets the ssh -G output word for word, for cases resolves_to can't form, such as one without a
  // hostname line.
  void says(const std::string& output) { put_file(root_ + "/config", output); }
  void install_ends(int status) { put_file(root_ + "/status", std::to_string(status)); }

  // The log is created by the first run, so a missing file means ssh didn't run and reads as
  // empty. Comparing with "" is how tests assert that.
  std::string calls() const {
    return fs::exists(root_ + "/calls") ? read_file(root_ + "/calls") : "";
  }
  // Just install runs write this file, and each replaces the one before. Reading it makes sense
  // after an install has run.
  std::string input() const { return read_file(root_ + "/input"); }
  // The script appends to its log, so a test that runs several cases in one sandbox clears it
  // before each. Removing a file that isn't there is no error.
  void forget() { fs::remove(root_ + "/calls"); }
  Env env() const { return {{"PATH", path_}}; }

 private:
  std::string root_;
  std::string path_;
};

// The remote command reaches ssh as a single argument, so the log shows it as one field before a
// "|". The final "-" makes tic read the entry from standard input, and && keeps tic from running
// when the folder can't be made.
const std::string kInstallCommand = "mkdir -p ~/.terminfo && tic -x -o ~/.terminfo -";

// The mode is put in quotes here, but skip goes into the TOML as it stands, so callers pass a
// whole array such as ["build*"].
void set_terminfo_settings(const Sandbox& sandbox, const std::string& mode,
                           const std::string& skip = "[]") {
  put_file(sandbox.root() + "/config/marlinth/config.toml",
           "[terminal]\nssh_terminfo = \"" + mode + "\"\nssh_terminfo_skip = " + skip + "\n");
}

std::string hosts_file(const Sandbox& sandbox) {
  return sandbox.root() + "/state/marlinth/terminfo-hosts";
}

TEST(SshTerm, WalksSshsCommandLineToTheConnection) {
  Sandbox sandbox;
  StandInSsh ssh(sandbox);
  set_terminfo_settings(sandbox, "fallback");
  put_file(hosts_file(sandbox), "bob@db:22\n");
  struct Case {
    std::vector<std::string> args;
    std::string ssh_g;  // the recorded `ssh -G` run; empty: ssh must not run
  };
  // An option that takes a value may end a cluster ("-vp" takes the next argument) or carry the
  // value itself ("-p2222"). What follows the host is the remote command and isn't passed to ssh
  // -G, and neither is a "--" before the host. An empty host is still passed on, as the empty
  // field in "-G||".
  const std::vector<Case> cases{
      {{"--", "host"}, "-G|host|\n"},
      {{"--", "-p", "2222", "host"}, "-G|-p|2222|host|\n"},
      {{"--", "-vp", "2222", "host"}, "-G|-vp|2222|host|\n"},
      {{"--", "-p2222", "host"}, "-G|-p2222|host|\n"},
      {{"--", "-4", "--", "host"}, "-G|-4|host|\n"},
      {{"--", "host", "ls", "-la"}, "-G|host|\n"},
      {{"--", "-o", "User=x", "-l", "bob", "host"}, "-G|-o|User=x|-l|bob|host|\n"},
      {{"--", "-vG4", "host"}, "-G|-vG4|host|\n"},
      {{"--", ""}, "-G||\n"},
      {{"--", "-p"}, ""},
      {{"--"}, ""},
      {{}, ""},
      {{"--", "-4", "-l"}, ""},
      // "--" keeps ssh from reading these as options; ssh -G and an install
      // would read them as options (ProxyCommand runs a command).
      {{"--", "--", "-oProxyCommand=touch ran"}, ""},
      {{"--", "-4", "--", "-oProxyCommand=touch ran"}, ""},
      {{"--", "-"}, ""},
  };
  for (const Case& c : cases) {
    ssh.forget();
    std::vector<std::string> args{"ssh-term"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto result = sandbox.run(args, RunOptions().with_env(ssh.env()));
    // The arguments are printed with each failure, since the cases have no names of their own.
    const std::string shown = ::testing::PrintToString(c.args);
    EXPECT_EQ(result.status, 0) << shown;
    EXPECT_EQ(result.out, c.ssh_g.empty() ? "xterm-256color\n" : "marlinth\n") << shown;
    EXPECT_EQ(result.err, "") << shown;
    EXPECT_EQ(ssh.calls(), c.ssh_g) << shown;
  }
  // The ProxyCommand cases name "touch ran", so this file would show that the command was
  // executed.
  EXPECT_FALSE(fs::exists(sandbox.root() + "/work/ran"));
}

// The checks apply in a fixed order: a known key gives marlinth whatever the mode or the skip
// patterns say, then a matching skip pattern gives xterm-256color, and just a host that passes
// both is installed on, and only in install mode.
TEST(SshTerm, KnownHostsSkipPatternsAndTheInstallDecide) {
  struct Case {
    const char* what;
    std::string mode;
    std::string skip;
    std::optional<std::string> hosts;   // the file's text; none: no file
    std::vector<std::string> resolved;  // user, host, port from ssh -G
    std::string term;
    // False for fallback mode without a hosts file: no key could be known and no install could
    // follow, so the answer is settled before asking ssh anything.
    bool ssh_g_runs = true;
    bool installs = false;
  };
  // Skip patterns are held against host:port without the user. For bob at db on port 22 the text
  // is "db:22", so "bob*" doesn't match and the install goes ahead. Known keys need user, host and
  // port together, so port 2222 isn't covered by "bob@db:22".
  const std::vector<Case> cases{
      {"no hosts file and fallback",
       "fallback",
       "[]",
       std::nullopt,
       {"bob", "db", "22"},
       "xterm-256color",
       false},
      {"known key, any alias",
       "fallback",
       "[]",
       "alice@x:22\nbob@db:22\n",
       {"bob", "db", "22"},
       "marlinth"},
      {"CRLF lines", "fallback", "[]", "bob@db:22\r\n", {"bob", "db", "22"}, "marlinth"},
      {"a plain host name line is never a key",
       "fallback",
       "[]",
       "db\n",
       {"bob", "db", "22"},
       "xterm-256color"},
      {"another port", "fallback", "[]", "bob@db:22\n", {"bob", "db", "2222"}, "xterm-256color"},
      {"unknown host and fallback",
       "fallback",
       "[]",
       "bob@db:22\n",
       {"bob", "other", "22"},
       "xterm-256color"},
      {"known host wins over a skip pattern",
       "install",
       "[\"*\"]",
       "bob@db:22\n",
       {"bob", "db", "22"},
       "marlinth"},
      {"build? does not match build7:22",
       "install",
       "[\"build?\"]",
       std::nullopt,
       {"bob", "build7", "22"},
       "marlinth",
       true,
       true},
      {"build?:* matches",
       "install",
       "[\"build?:*\"]",
       std::nullopt,
       {"bob", "build7", "22"},
       "xterm-256color"},
      {"build* matches",
       "install",
       "[\"x\", \"build*\"]",
       std::nullopt,
       {"bob", "build7", "22"},
       "xterm-256color"},
      {"letters without case",
       "install",
       "[\"build7:22\"]",
       std::nullopt,
       {"bob", "BUILD7", "22"},
       "xterm-256color"},
      {"the user is not matched",
       "install",
       "[\"bob*\"]",
       std::nullopt,
       {"bob", "db", "22"},
       "marlinth",
       true,
       true},
      {"unknown host installs",
       "install",
       "[]",
       "bob@other:22\n",
       {"bob", "db", "22"},
       "marlinth",
       true,
       true},
  };
  // Each case gets a sandbox of its own, because an install adds its key to the hosts file and
  // would make the host known to a later case.
  for (const Case& c : cases) {
    Sandbox sandbox;
    StandInSsh ssh(sandbox);
    set_terminfo_settings(sandbox, c.mode, c.skip);
    if (c.hosts) put_file(hosts_file(sandbox), *c.hosts);
    ssh.resolves_to(c.resolved[0], c.resolved[1], c.resolved[2]);
    const auto result =
        sandbox.run({"ssh-term", "--", "-p", "22", "alias"}, RunOptions().with_env(ssh.env()));
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.out, c.term + "\n") << c.what;
    // The key is built from what ssh -G resolved, not from the command line, so the argument
    // "alias" never shows up in it.
    const std::string key = c.resolved[0] + "@" + c.resolved[1] + ":" + c.resolved[2];
    std::string calls;
    if (c.ssh_g_runs) calls += "-G|-p|22|alias|\n";
    // The install reuses the caller's arguments, now without -G and with the remote command added,
    // and comes after the ssh -G run. The log has to show the two in that order.
    if (c.installs) calls += "-p|22|alias|" + kInstallCommand + "|\n";
    EXPECT_EQ(ssh.calls(), calls) << c.what;
    if (c.installs) {
      EXPECT_EQ(result.err,
                "marlinth: installing Marlinth's terminfo entry on " + key + "\u2026\n");
      // The bytes piped to the remote tic must be the same ones that `marlinth terminfo` prints.
      EXPECT_EQ(ssh.input(), sandbox.run({"terminfo"}).out) << c.what;
      // The new key goes after the lines already there. Starting from "bob@other:22", the file
      // ends as that line followed by "bob@db:22"; with no file to begin with, it holds the key
      // alone.
      EXPECT_EQ(read_file(hosts_file(sandbox)), c.hosts.value_or("") + key + "\n") << c.what;
    } else {
      EXPECT_EQ(result.err, "") << c.what;
    }
  }
}

// A failure leaves no trace in the hosts file, so the second attempt starts from the same state
// and has to make the same two ssh runs. The exit status stays 0 so that the connection can go
// ahead with xterm-256color.
TEST(SshTerm, AFailedInstallIsAWarningAndIsTriedAgain) {
  Sandbox sandbox;
  StandInSsh ssh(sandbox);
  set_terminfo_settings(sandbox, "install");
  ssh.install_ends(1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    ssh.forget();
    const auto result = sandbox.run({"ssh-term", "--", "db"}, RunOptions().with_env(ssh.env()));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "xterm-256color\n");
    EXPECT_EQ(result.err,
              "marlinth: installing Marlinth's terminfo entry on bob@db:22\u2026\n"
              "marlinth: installing on bob@db:22 failed (does it have tic, from ncurses?); "
              "using xterm-256color\n");
    EXPECT_EQ(ssh.calls(), "-G|db|\ndb|" + kInstallCommand + "|\n");
    EXPECT_FALSE(fs::exists(hosts_file(sandbox)));
  }
}

// Whatever goes wrong, the command still prints a usable TERM and exits 0; the reason goes to
// standard error alone, as standard output is the value the caller reads.
TEST(SshTerm, ProblemsAreWarningsAndTheConnectionGetsXterm) {
  struct Case {
    const char* what;
    std::string ssh_g_output;
    bool ssh_on_path;
    Env env;
    std::string err;
  };
  // In the first case "Hostname db" doesn't count as a hostname line because the name is compared
  // with its case. In the last, nullopt takes the variable out of the environment, leaving no
  // place to look for the settings.
  const std::vector<Case> cases{
      {"no hostname",
       "user bob\nport 22\nHostname db\n",
       true,
       {},
       "marlinth: ssh -G named no host\n"},
      {"no ssh", "", false, {}, ""},
      {"no home for the settings",
       "hostname db\n",
       true,
       {{"HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}},
       "marlinth: can't tell where the config goes (no home folder)\n"},
  };
  for (const Case& c : cases) {
    Sandbox sandbox;
    StandInSsh ssh(sandbox);
    set_terminfo_settings(sandbox, "install");
    ssh.says(c.ssh_g_output);
    Env env = c.env;
    if (c.ssh_on_path) {
      const Env path = ssh.env();
      env.insert(env.end(), path.begin(), path.end());
    } else {
      env.push_back({"PATH", sandbox.root() + "/work"});
    }
    const auto result = sandbox.run({"ssh-term", "--", "db"}, RunOptions().with_env(env));
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.out, "xterm-256color\n") << c.what;
    if (c.ssh_on_path) {
      EXPECT_EQ(result.err, c.err) << c.what;
    } else {
      EXPECT_EQ(result.err, "marlinth: running ssh -G: No such file or directory (os error 2)\n");
    }
  }
}

TEST(SshTerm, RealSshResolvesAliasesOfAPrivateConfig) {
  Sandbox sandbox;
  const std::string config = sandbox.root() + "/ssh_config";
  put_file(config,
           "Host alias1\n  HostName db.example\n  User carol\n  Port 2200\n"
           "Host build7\n  User dev\n");
  put_file(hosts_file(sandbox), "carol@db.example:2200\n");
  struct Case {
    std::string mode;
    std::string skip;
    std::string host;
    std::string term;
  };
  // Every case answers without connecting: known, skipped or not installed.
  for (const Case& c :
       std::vector<Case>{{"fallback", "[]", "alias1", "marlinth"},
                         {"fallback", "[]", "db.example", "xterm-256color"},
                         {"fallback", "[]", "carol@db.example", "xterm-256color"},
                         {"install", "[\"build?:*\"]", "build7", "xterm-256color"},
                         {"install", "[\"db.example:*\"]", "carol@db.example", "xterm-256color"}}) {
    // The sandbox is shared and just the settings are rewritten per case. That works because no
    // case installs, so the hosts file stays as it was seeded.
    set_terminfo_settings(sandbox, c.mode, c.skip);
    const auto result = sandbox.run({"ssh-term", "--", "-F", config, c.host, "uptime"});
    EXPECT_EQ(result.status, 0) << c.host;
    EXPECT_EQ(result.out, c.term + "\n") << c.host;
    EXPECT_EQ(result.err, "") << c.host;
  }
}

}  // namespace
}  // namespace marlinth::cli::testing
