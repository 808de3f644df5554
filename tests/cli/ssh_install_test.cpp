// The terminfo install over ssh against a private sshd on 127.0.0.1, whose
// sessions get a home folder of the test's (SetEnv HOME), so the remote "~"
// is never the real one.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness.hpp"
#include "shells/child_output.hpp"
#include "ssh_server.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::put_file;
using test_support::read_file;
using test_support::SshServer;

// A server with its own folder and remote home, and an ssh config naming it
// `alias`.
struct Remote {
  // `more_env` is added to the sessions' variables (" NAME=VALUE ...").
  Remote(const Sandbox& sandbox, const std::string& name, const std::string& more_env = "")
      : folder(sandbox.root() + "/" + name),
        home(sandbox.root() + "/" + name + "-home"),
        config(sandbox.root() + "/" + name + ".ssh_config") {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    fs::create_directories(home);
    server = std::make_unique<SshServer>(folder, "SetEnv HOME=" + home + more_env + "\n");
    if (!server->ready()) return;
    put_file(config, "Host " + name + "\n  HostName 127.0.0.1\n  Port " +
                         std::to_string(server->port()) + "\n  User " +
                         ::getpwuid(::geteuid())->pw_name + "\n  IdentityFile " + folder +
                         "/user_key\n  IdentitiesOnly yes\n"
                         "  BatchMode yes\n  UserKnownHostsFile " +
                         folder +
                         "/known_hosts\n"
                         "  StrictHostKeyChecking accept-new\n");
  }

  // What a command prints over ssh (standard output and error).
  std::string run(const std::string& command) const {
    const std::vector<std::string> args{"-F", config, alias(), command + " 2>&1"};
    auto ran = shells::run_for_output("ssh", args, {kPatience, 1 << 20});
    return ran ? ran->output : "(ssh did not start)";
  }
  std::string alias() const { return fs::path(folder).filename().string(); }
  std::string key() const {
    return std::string(::getpwuid(::geteuid())->pw_name) +
           "@127.0.0.1:" + std::to_string(server->port());
  }

  std::string folder;
  std::string home;
  std::string config;
  std::unique_ptr<SshServer> server;
};

void set_install_mode(const Sandbox& sandbox) {
  put_file(sandbox.root() + "/config/marlinth/config.toml",
           "[terminal]\nssh_terminfo = \"install\"\n");
}

TEST(TerminfoOverSsh, InstallsOnARealServerAndRemembersIt) {
  Sandbox sandbox;
  Remote remote(sandbox, "box");
  if (!remote.server->ready()) GTEST_SKIP() << remote.server->why_not();
  ASSERT_EQ(remote.run("echo $HOME"), remote.home + "\n");
  const std::string hosts = sandbox.root() + "/state/marlinth/terminfo-hosts";
  const std::string found =
      "TERMINFO=" + remote.home + "/.terminfo infocmp -x marlinth >/dev/null && echo found";

  // `--host` hands the destination to ssh as typed; this ssh reads the
  // test's config, as the user's own ~/.ssh/config would be read.
  put_file(sandbox.root() + "/bin/ssh",
           "#!/bin/sh\nexec /usr/bin/ssh -F '" + remote.config + "' \"$@\"\n");
  ::chmod((sandbox.root() + "/bin/ssh").c_str(), 0755);
  const std::string path = std::getenv("PATH");
  const auto by_alias =
      sandbox.run({"terminfo", "install", "--host", "box", "ignored"},
                  RunOptions().with_env({{"PATH", sandbox.root() + "/bin:" + path}}));
  ASSERT_EQ(by_alias.status, 0) << by_alias.err;
  EXPECT_EQ(by_alias.out, "Installed Marlinth's terminfo entry on box.\n");
  EXPECT_EQ(remote.run(found), "found\n");
  EXPECT_EQ(read_file(hosts), "box\n");

  // ssh-term's keys are USER@HOST:PORT: the alias line above is not one, so
  // the first connection installs and the next one knows the host.
  fs::remove_all(remote.home + "/.terminfo");
  set_install_mode(sandbox);
  const auto first = sandbox.run({"ssh-term", "--", "-F", remote.config, "box", "uptime"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.out, "marlinth\n");
  EXPECT_EQ(first.err,
            "marlinth: installing Marlinth's terminfo entry on " + remote.key() + "\u2026\n");
  EXPECT_EQ(remote.run(found), "found\n");
  EXPECT_EQ(read_file(hosts), "box\n" + remote.key() + "\n");

  fs::remove_all(remote.home + "/.terminfo");
  const auto again = sandbox.run({"ssh-term", "--", "-F", remote.config, "box"});
  EXPECT_EQ(again.out, "marlinth\n");
  EXPECT_EQ(again.err, "");
  EXPECT_NE(remote.run(found), "found\n");
}

TEST(TerminfoOverSsh, AServerWithoutTicGetsXtermAndIsNotRemembered) {
  Sandbox sandbox;
  // The server's sessions find mkdir but no tic.
  const std::string bin = sandbox.root() + "/remote-bin";
  fs::create_directories(bin);
  fs::create_symlink(fs::path("/bin/mkdir"), bin + "/mkdir");
  Remote remote(sandbox, "bare", " PATH=" + bin);
  if (!remote.server->ready()) GTEST_SKIP() << remote.server->why_not();
  ASSERT_EQ(remote.run("echo $HOME"), remote.home + "\n");
  set_install_mode(sandbox);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto result = sandbox.run({"ssh-term", "--", "-F", remote.config, "bare"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "xterm-256color\n");
    EXPECT_TRUE(result.err.starts_with("marlinth: installing Marlinth's terminfo entry on " +
                                       remote.key() + "\u2026\n"))
        << result.err;
    EXPECT_TRUE(result.err.ends_with("\nmarlinth: installing on " + remote.key() +
                                     " failed (does it have tic, from ncurses?); using "
                                     "xterm-256color\n"))
        << result.err;
    EXPECT_FALSE(fs::exists(sandbox.root() + "/state/marlinth/terminfo-hosts"));
  }
}

}  // namespace
}  // namespace marlinth::cli::testing
