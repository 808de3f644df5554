/*
 * Checks against real processes that stat files kept open by process ID still tell the truth after
 * an exec, the death of a parent or the end of the process itself, and that telling who a peer is
 * follows such changes. The processes are shell scripts that block on `read go`, so a test picks
 * the moment of each change by writing a line or ending the script. As the change takes effect
 * some time later, the tests wait until it can be seen before they check.
 */
#include <signal.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ipc/platform/kept_stat_files.hpp"
#include "ipc/platform/peer.hpp"
#include "ipc/platform/spawn.hpp"
#include "ipc/test_support.hpp"
#include "wait_for.hpp"

namespace marlinth::ipc {
namespace {

namespace fs = std::filesystem;

// A bash script run as a child of the test, ended and reaped when it goes.
class Script {
 public:
  // Standard input is a pipe, so `read go` blocks until say() writes or the script is ended. A
  // failed start is reported with EXPECT because ASSERT returns from the function, which a
  // constructor can't do.
  explicit Script(const std::string& script, std::string program = "/bin/bash") {
    Command command;
    command.program = std::move(program);
    command.args = {"-c", script};
    command.stdin_mode = Stdio::Pipe;
    command.stdout_mode = Stdio::Null;
    auto started = spawn_helper(command);
    EXPECT_TRUE(started.has_value()) << (started ? "" : started.error().text);
    if (started) child_ = std::move(*started);
  }
  ~Script() { end(); }
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;

  pid_t pid() const { return child_.pid; }
  // The newline matters: the shell's `read` goes on only once it has a whole line.
  void say(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    ASSERT_EQ(::write(child_.stdin_pipe.get(), text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }
  // May be called twice, by a test and then by the destructor. The negative ID signals the whole
  // group, so a sleep the script started goes too, and the wait reaps the script itself.
  void end() {
    if (child_.pid <= 0) return;
    ::kill(-child_.pid, SIGKILL);
    (void)kill_child(child_);
    (void)wait_child(child_);
    // Without this mark a second call would signal an ID that may by then belong to another
    // process.
    child_.pid = -1;
  }

 private:
  Child child_;
};

// The name is a copy, so the result stays good when the buffer is read into again.
struct StatFields {
  std::string name;  // between the parentheses
  pid_t parent = 0;
};

// Takes the name and parent out of a stat line. In "42 (sleep) S 7 ..." the parentheses are at 3
// and 9, so the name is the 5 characters from 4, and the parent starts at 9 + 4 = 13. The last ')'
// is searched for because a name may itself contain one. No line, or one without parentheses,
// gives nullopt.
std::optional<StatFields> fields(std::optional<std::string_view> line) {
  if (!line) return std::nullopt;
  const size_t open = line->find('(');
  const size_t close = line->rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  StatFields fields{std::string(line->substr(open + 1, close - open - 1)), 0};
  const std::string_view rest = line->substr(close + 4);  // ") S " comes first
  std::from_chars(rest.data(), rest.data() + rest.size(), fields.parent);
  return fields;
}

// Gives 0 while the file is missing or empty, so callers wait for a value above 0.
pid_t pid_in(const fs::path& file) {
  pid_t pid = 0;
  std::ifstream(file) >> pid;
  return pid;
}

// What a kept file reads is what the kernel says of that process now,
// whatever happened to it since it was first read.
TEST(KeptStatFiles, ReadWhatIsTrueOfTheProcessNow) {
  testing::TempDir dir;
  const fs::path child_file = dir / "child";
  std::array<char, kStatReadSize> buffer;

  {
    SCOPED_TRACE("a process that replaced itself with another program");
    KeptStatFiles files(4);
    // exec keeps the process ID but changes the program, so a line remembered from the first read
    // would still say bash.
    Script script("read go; exec sleep 600");
    ASSERT_EQ(fields(files.read(script.pid(), buffer))->name, "bash");
    ASSERT_TRUE(files.keeps(script.pid()));
    script.say("go");
    ASSERT_TRUE(test_support::wait_for("the script to become sleep",
                                       [&] { return exe_name(script.pid()) == "sleep"; }));
    EXPECT_EQ(fields(files.read(script.pid(), buffer))->name, "sleep");
    EXPECT_EQ(files.size(), 1u);
  }
  {
    SCOPED_TRACE("a process whose parent ended");
    KeptStatFiles files(4);
    // The ID is written to another file and renamed into place, so the test can't read half a
    // number.
    Script script("sleep 600 & echo $! > " + child_file.string() + ".new; mv " +
                  child_file.string() + ".new " + child_file.string() + "; read go");
    // Also waits for the name, because the new child is still a copy of the shell until it has
    // executed sleep.
    ASSERT_TRUE(test_support::wait_for("the script to start sleep", [&] {
      return pid_in(child_file) > 0 && exe_name(pid_in(child_file)) == "sleep";
    }));
    const pid_t sleeper = pid_in(child_file);
    ASSERT_EQ(fields(files.read(sleeper, buffer))->parent, script.pid());
    const pid_t parent = script.pid();
    script.say("go");
    // Waits with read_stat_once, so the kept file is first read again by the check below.
    ASSERT_TRUE(test_support::wait_for("the sleeper to be given another parent", [&] {
      return fields(read_stat_once(sleeper, buffer))->parent != parent;
    }));
    EXPECT_NE(fields(files.read(sleeper, buffer))->parent, parent);
    EXPECT_TRUE(files.keeps(sleeper));
    ::kill(sleeper, SIGKILL);
  }
  {
    SCOPED_TRACE("a process that ended");
    KeptStatFiles files(4);
    Script script("read go");
    const pid_t pid = script.pid();
    ASSERT_TRUE(files.read(pid, buffer));
    // end() also reaps: a process that was killed but not waited for would still have its line in
    // /proc.
    script.end();
    // The kept file no longer answers, and is closed; the ID is free (were
    // it another process's, that process's line would be read afresh).
    EXPECT_FALSE(files.read(pid, buffer));
    EXPECT_FALSE(files.keeps(pid));
    EXPECT_EQ(files.size(), 0u);
  }
}

// Only `capacity` files stay open: an ended process's file goes first, then
// the one read least recently.
TEST(KeptStatFiles, KeepsAtMostItsCapacityClosingEndedProcessesFirst) {
  std::array<char, kStatReadSize> buffer;
  Script first("read go");
  Script second("read go");
  Script third("read go");
  Script fourth("read go");

  KeptStatFiles files(2);
  // The second script is read before the first, which makes it the one read longest ago. Going by
  // age alone would close it when the third arrives; the ended first script must go instead.
  ASSERT_TRUE(files.read(second.pid(), buffer));
  ASSERT_TRUE(files.read(first.pid(), buffer));
  first.end();
  ASSERT_TRUE(files.read(third.pid(), buffer));
  EXPECT_EQ(files.size(), 2u);
  EXPECT_FALSE(files.keeps(first.pid())) << "ended, so closed before the one read longest ago";
  EXPECT_TRUE(files.keeps(second.pid()));
  EXPECT_TRUE(files.keeps(third.pid()));

  ASSERT_TRUE(files.read(fourth.pid(), buffer));
  EXPECT_EQ(files.size(), 2u);
  EXPECT_FALSE(files.keeps(second.pid())) << "all alive, so the one read longest ago goes";
  EXPECT_TRUE(files.keeps(third.pid()));
  EXPECT_TRUE(files.keeps(fourth.pid()));

  EXPECT_FALSE(files.read(0, buffer)) << "no process 0 in /proc";
  // A read that fails must not push out a file that is kept.
  EXPECT_EQ(files.size(), 2u);
}

// An ancestor whose kept file is read again counts for where it stands now:
// once the session host above it has ended, a command started under it is
// no longer a pane's.
TEST(Peers, AnAncestorWhoseHostEndedIsClassifiedAgain) {
  testing::TempDir dir;
  // The copy of bash runs under the session host's name, so processes started below it count as a
  // pane's.
  const std::string host = dir / "marlinth-session";
  fs::copy_file("/bin/bash", host);
  fs::permissions(host, fs::perms::owner_all);
  const fs::path child_file = dir / "child";
  // Builds host, shell, command: the shell starts `sleep 600`, whose ID is written to the file,
  // and then turns itself into `sleep 601`. When the host ends, only the shell gets a new parent;
  // the command's own parent stays the same, so the change shows only in the ancestor's line.
  Script script("bash -c 'sleep 600 & echo $! > " + child_file.string() + ".new; mv " +
                    child_file.string() + ".new " + child_file.string() +
                    "; exec sleep 601' & read go",
                host);
  ASSERT_TRUE(test_support::wait_for("the command to start", [&] {
    return pid_in(child_file) > 0 && exe_name(pid_in(child_file)) == "sleep";
  }));
  const pid_t command = pid_in(child_file);
  std::array<char, kStatReadSize> buffer;
  const pid_t shell = fields(read_stat_once(command, buffer))->parent;
  EXPECT_EQ(classify_peer(command), Peer(PeerPane{}));
  EXPECT_EQ(classify_peer(command), Peer(PeerPane{})) << "asked again";

  script.say("go");
  ASSERT_TRUE(test_support::wait_for("the shell to be given another parent", [&] {
    const auto now = fields(read_stat_once(shell, buffer));
    return now && now->parent != script.pid();
  }));
  EXPECT_EQ(classify_peer(command), Peer(PeerOutside{"sleep"}));
  ::kill(command, SIGKILL);
  ::kill(shell, SIGKILL);
}

// The two steps a server may take apart give what classify_peer gives.
TEST(Peers, TheFirstStepKnowsTheSystemsOwnProgramsAlone) {
  testing::TempDir dir;
  const std::string own = dir / "marlinthd";
  fs::copy_file("/bin/bash", own);
  fs::permissions(own, fs::perms::owner_all);
  Script own_program("read go", own);
  Script other("read go");
  // Until each child has executed its program, its name is not yet the one under test.
  ASSERT_TRUE(test_support::wait_for("the scripts to run", [&] {
    return exe_name(own_program.pid()) == "marlinthd" && exe_name(other.pid()) == "bash";
  }));

  // An empty result means one of the system's own programs; otherwise it holds what
  // classify_not_own needs for the second step.
  EXPECT_FALSE(unless_own_program(own_program.pid()));
  EXPECT_EQ(classify_peer(own_program.pid()), Peer(PeerMarlinth{}));

  const auto not_own = unless_own_program(other.pid());
  ASSERT_TRUE(not_own);
  EXPECT_EQ(not_own->name, "bash");
  EXPECT_EQ(classify_not_own(*not_own), Peer(PeerOutside{"bash"}));
  EXPECT_EQ(classify_not_own(*not_own), classify_peer(other.pid()));

  // A process that can't be looked up is not taken for an own program; it goes on to the second
  // step without a real name.
  const auto unknown = unless_own_program(-1);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(classify_not_own(*unknown), Peer(PeerOutside{"an unknown program"}));
}

}  // namespace
}  // namespace marlinth::ipc
