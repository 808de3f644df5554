/*
 * Tests listening, connecting and the sorting of peers with real Unix sockets and real processes.
 * The Peers tests start programs such as socat under chosen file names or as another user, let
 * them connect, and check what accept, connect_path or classify_peer makes of them. Helper and
 * Ender tie those processes to a scope, so a failed ASSERT, which returns from the test, still
 * ends them. What another process does in its own time is waited for, by a blocking accept or by
 * wait_for, before it is judged. Several expected texts hold Linux errno numbers.
 */
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/unique_fd.hpp"
#include "ipc/frame.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/spawn.hpp"
#include "ipc/socket_pair.hpp"
#include "ipc/test_support.hpp"
#include "wait_for.hpp"

namespace marlinth::ipc {
namespace {

namespace fs = std::filesystem;

// A program of ours (or a foreign one) kept alive until its input ends.
class Helper {
 public:
  // A constructor can't use ASSERT, which returns a value-less failure from a void function, so a
  // failed start is recorded with EXPECT and the test goes on without a child.
  Helper(std::string program, std::vector<std::string> args) {
    Command command;
    command.program = std::move(program);
    command.args = std::move(args);
    command.stdin_mode = Stdio::Pipe;
    command.stdout_mode = Stdio::Null;
    auto started = spawn_helper(command);
    EXPECT_TRUE(started.has_value()) << (started ? "" : started.error().text);
    if (started) child_ = std::move(*started);
  }
  ~Helper() {
    if (child_.pid <= 0) return;
    // Closing the pipe lets a program that reads its input end by itself; the kill ends one that
    // doesn't, such as sleep, and the wait reaps it so no zombie stays behind.
    child_.stdin_pipe.reset();
    (void)kill_child(child_);
    (void)wait_child(child_);
  }
  // A copy would kill and reap the same pid a second time.
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  pid_t pid() const { return child_.pid; }

 private:
  Child child_;
};

// Gives a known program the executable name a test needs, since peers are told apart by that name.
// copy_file throws if the target exists, so a name can be used once per directory.
std::string copy_program(const testing::TempDir& dir, const std::string& from,
                         const std::string& name) {
  const std::string to = dir / name;
  fs::copy_file(from, to);
  fs::permissions(to, fs::perms::owner_all);
  return to;
}

TEST(Listen, StaleSocketIsReplacedAndLiveOneKept) {
  testing::TempDir dir;
  const auto endpoint = endpoint_for_test(dir / "e.sock");
  { ASSERT_TRUE(listen(endpoint).has_value()); }  // closed: a stale file remains
  auto live = listen(endpoint);
  ASSERT_TRUE(live.has_value()) << live.error().text();

  // While the first listener lives, its socket file must not be taken for a stale one and
  // replaced.
  auto second = listen(endpoint);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().text(), "listening failed: Address already in use (os error 98)");
  // The live endpoint still answers.
  auto accepted = std::async(std::launch::async, [&] { return accept(*live); });
  // accept blocks until a client comes, so it waits on a thread of its own while this one
  // connects.
  EXPECT_TRUE(connect(endpoint).has_value());
  EXPECT_TRUE(accepted.get().has_value());
}

TEST(Listen, ADirectoryInTheWayFails) {
  testing::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "d.sock").c_str(), 0700), 0);
  // Only a leftover socket may be cleared away; a directory at the path stays an obstacle and
  // comes back as a listening error.
  auto listener = listen(endpoint_for_test(dir / "d.sock"));
  ASSERT_FALSE(listener.has_value());
  EXPECT_EQ(listener.error().context, IoContext::Listening);
}

TEST(Connect, Failures) {
  testing::TempDir dir;
  auto missing = connect_path(dir / "none.sock", ReadBuffering::Buffered);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "connecting failed: No such file or directory (os error 2)");

  { ASSERT_TRUE(listen(endpoint_for_test(dir / "stale.sock")).has_value()); }
  // The closed listener left its socket file, so the path is found but nobody listens there:
  // refused, not missing.
  auto refused = connect_path(dir / "stale.sock", ReadBuffering::Buffered);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "connecting failed: Connection refused (os error 111)");

  // The explicit length keeps all three bytes; built from the literal alone, the string would stop
  // at the nul and be just "a".
  auto nul = connect_path(std::string("a\0b", 3), ReadBuffering::Buffered);
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().text(),
            "invalid endpoint name: filesystem paths cannot contain interior nuls");
}

TEST(Connect, AServerThatNeverAcceptsCannotHangTheClient) {
  testing::TempDir dir;
  const std::string path = dir / "full.sock";
  base::UniqueFd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy adds no terminator. The zeroed address supplies it, and the limit of one less than the
  // array leaves room for it.
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(server.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Made with raw calls to choose the backlog: at 0, Linux queues very few connections, so the
  // loop below fills it long before its 16 tries are over.
  ASSERT_EQ(::listen(server.get(), 0), 0);
  // Fill the backlog with connections nobody accepts.
  std::vector<base::UniqueFd> waiting;
  for (int i = 0; i < 16; ++i) {
    // Non-blocking, so that a full queue shows as EAGAIN instead of hanging the test itself.
    base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int result =
        ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    waiting.push_back(std::move(fd));
    if (result != 0 && errno == EAGAIN) break;
  }
  // With the queue full, only the 300 ms limit can end this call, and it must be reported as a
  // timeout and not as a refusal.
  auto connected = connect_path(path, ReadBuffering::Buffered, std::chrono::milliseconds(300));
  ASSERT_FALSE(connected.has_value());
  EXPECT_EQ(connected.error().context, IoContext::Connecting);
  EXPECT_EQ(connected.error().source.kind, IoErrorKind::TimedOut);
  EXPECT_EQ(connected.error().text(), "connecting failed: Connection timed out (os error 110)");
}

// Reader and writer are halves of the same client connection, and the server's end stays
// untouched: letting go of the writer alone must wake the read. No header byte has come by then,
// so the error is Closed and not an Io one.
TEST(Connect, ReleasingTheWriterEndsABlockedRead) {
  testing::SocketPair pair;
  ASSERT_TRUE(pair.client && pair.server);
  auto reading =
      std::async(std::launch::async, [&] { return read_frame<Hello>(pair.client->reader); });
  // Gives the other thread time to block inside the read, the state this test is about.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pair.client->writer.release();
  auto result = reading.get();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, FrameErrorKind::Closed);
}

TEST(Peers, AnotherUsersClientIsRefusedOnAccept) {
  testing::TempDir dir;
  auto listener = listen(endpoint_for_test(dir / "s.sock"));
  ASSERT_TRUE(listener.has_value());
  // Let nobody reach the socket; the listener's checks already ran.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  // Connecting takes write permission on the socket file itself, besides search permission on the
  // directories above it.
  ASSERT_EQ(::chmod((dir / "s.sock").c_str(), 0777), 0);
  // Changing to uid 65534 takes the privilege to switch users, as root has. Nothing is written to
  // socat's input, so the refusal has to come from the connection's credentials and not from a
  // message.
  Helper client("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "socat", "STDIO",
                            "UNIX-CONNECT:" + (dir / "s.sock")});
  auto accepted = accept(*listener);
  ASSERT_FALSE(accepted.has_value());
  EXPECT_EQ(accepted.error().kind, IpcErrorKind::WrongUser);
  EXPECT_EQ(accepted.error().text(), "the other process belongs to another user");
}

TEST(Peers, AnotherUsersServerIsRefusedOnConnect) {
  testing::TempDir dir;
  // The foreign user creates the socket here, so the directory must be writable to it before the
  // server starts.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  const std::string path = dir / "foreign.sock";
  Helper server("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "socat",
                            "UNIX-LISTEN:" + path + ",mode=777", "STDIO"});
  // socat binds before it listens: connect again while the file is missing
  // or the connection is refused.
  std::expected<Connection, IpcError> connected = std::unexpected(IpcError{});
  // Only Io errors are tried again. A success or any other error, the expected WrongUser among
  // them, ends the wait and is judged below.
  ASSERT_TRUE(test_support::wait_for("socat to listen as another user", [&] {
    connected = connect_path(path, ReadBuffering::Buffered);
    return connected || connected.error().kind != IpcErrorKind::Io;
  }));
  ASSERT_FALSE(connected.has_value());
  EXPECT_EQ(connected.error().kind, IpcErrorKind::WrongUser);
}

TEST(Peers, ClassificationOfRealPeers) {
  testing::TempDir dir;
  // Links are resolved first, so that the real binary is what gets copied or linked to.
  const std::string socat = fs::canonical("/usr/bin/socat");
  const std::string own = copy_program(dir, socat, "marlinth-session");
  const std::string coordinator = copy_program(dir, fs::canonical("/bin/bash"), "marlinthd");
  // The name a process is started under (what its stat line shows) can
  // differ from its executable's: only the executable counts.
  fs::create_directory(dir / "links");
  // Runs the marlinthd copy under the process name "pane-shell": what it starts must still count
  // as in a pane.
  const std::string renamed_own = dir / "links/pane-shell";
  fs::create_symlink(coordinator, renamed_own);
  // The opposite: plain bash under the process name "marlinthd", which must not make a pane of it.
  const std::string named_like_own = dir / "links/marlinthd";
  fs::create_symlink(fs::canonical("/bin/bash"), named_like_own);
  // A name is whatever bytes a program was started under, UTF-8 or not.
  const std::string not_utf8 = copy_program(dir, fs::canonical("/bin/bash"), "sh-\xff\xfe");
  auto listener = listen(endpoint_for_test(dir / "s.sock"));
  ASSERT_TRUE(listener.has_value());
  const std::string target = "UNIX-CONNECT:" + (dir / "s.sock");

  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    Peer expected;
  };
  // The peer's own executable is looked at first, then those of its ancestors. The copy named
  // marlinth-session is ours by itself; socat below the marlinthd copy is in a pane, at one level
  // or two; socat started straight from this test has no such ancestor and is reported outside, by
  // name.
  const Case cases[] = {
      {"own program", own, {"STDIO", target}, PeerMarlinth{}},
      // "; true" keeps the shell from replacing itself with socat.
      {"started in a pane", coordinator, {"-c", "socat STDIO " + target + "; true"}, PeerPane{}},
      {"two levels down in a pane",
       coordinator,
       {"-c", "sh -c 'socat STDIO " + target + "; true'; true"},
       PeerPane{}},
      {"outside", "socat", {"STDIO", target}, PeerOutside{"socat"}},
      {"in a pane started under another name",
       renamed_own,
       {"-c", "socat STDIO " + target + "; true"},
       PeerPane{}},
      {"in a pane, under a program whose name is not UTF-8",
       coordinator,
       {"-c", not_utf8 + " -c 'socat STDIO " + target + "; true'; true"},
       PeerPane{}},
      {"outside, under a shell started as marlinthd",
       named_like_own,
       {"-c", "socat STDIO " + target + "; true"},
       PeerOutside{"socat"}},
  };
  for (const auto& c : cases) {
    // Each peer lives for one round: it must still run while accept looks at its process, and be
    // gone before the next one connects.
    Helper peer(c.program, c.args);
    auto accepted = accept(*listener);
    ASSERT_TRUE(accepted.has_value()) << c.what;
    EXPECT_EQ(accepted->peer, c.expected) << c.what;
  }
}

TEST(Peers, OwnProgramNames) {
  // The name is compared whole, after its case is folded and a " (deleted)", ".exe" or ".old-"
  // ending is dropped. Linux adds " (deleted)" to the executable's link once the file is removed.
  // So "MARLINTH-APP.EXE" becomes "marlinth-app", while "marlinthd2" matches nothing, nor does the
  // empty name left of " (deleted)".
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"marlinthd (deleted)", "marlinthd"},
      {"Marlinth-Session", "marlinth-session"},
      {"marlinth-app.exe", "marlinth-app"},
      {"MARLINTH-APP.EXE", "marlinth-app"},
      {"marlinth-app.old-1a2b", "marlinth-app"},
      {"marlinth", std::nullopt},
      {"mrn", std::nullopt},
      {"marlinthd2", std::nullopt},
      {"marlinth-apps", std::nullopt},
      {" (deleted)", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(is_own_program(name), expected) << name;
}

TEST(Peers, AncestorsAndFallbackNames) {
  testing::TempDir dir;
  // A command name holding ")", blanks and "(" must not confuse the stat parser.
  const std::string odd = copy_program(dir, fs::canonical("/bin/sleep"), "x) (y");
  Helper sleeper(odd, {"30"});
  // The nearest ancestor comes first: the helper is a direct child, so that is this test process.
  // The limit caps how many are returned, down to none for 0.
  const auto above = ancestors(sleeper.pid(), kAncestorLimit);
  ASSERT_FALSE(above.empty());
  EXPECT_EQ(above.front(), ::getpid());
  EXPECT_TRUE(ancestors(sleeper.pid(), 0).empty());
  EXPECT_EQ(ancestors(sleeper.pid(), 1).size(), 1u);
  EXPECT_EQ(classify_peer(sleeper.pid()), Peer(PeerOutside{"x) (y"}));

  // Once the child is reaped, its pid has no process behind it. Without the wait it would remain
  // as a zombie, still listed. With no name to be had, the pid stands in for it.
  const pid_t gone = ::fork();
  // _exit skips the exit handlers and buffered output the child inherited from the test process.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  EXPECT_EQ(classify_peer(gone), Peer(PeerOutside{"process " + std::to_string(gone)}));
}

// An ancestor counts for what it runs now: one that replaced itself with
// another program while its child ran is classified by the new one, whichever
// way that changes the answer, however often it was asked before.
TEST(Peers, AnAncestorThatExecsIsClassifiedAgain) {
  testing::TempDir dir;
  const std::string host = copy_program(dir, fs::canonical("/bin/bash"), "marlinth-session");
  const std::string bash = fs::canonical("/bin/bash");
  struct Case {
    const char* what;
    std::string first;  // the program the parent starts as
    std::string then;   // the one it replaces itself with, its child still running
    Peer before;
    Peer after;
  };
  const Case cases[] = {
      {"a session host that becomes another program", host, bash, PeerPane{}, PeerOutside{"sleep"}},
      {"a program that becomes a session host", bash, host, PeerOutside{"sleep"}, PeerPane{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string child_file = dir / "child";
    // Both cases share the path; a file left by the first would hand the second a pid that is
    // already dead.
    fs::remove(child_file);
    Command command;
    command.program = c.first;
    // The shell starts sleep, then writes its pid to a side file and renames it, so the pid
    // appears complete or not at all. "read go" holds the shell until the test writes a line. exec
    // then swaps the program but keeps the pid and the child, and "read stay" keeps the new
    // program alive.
    command.args = {"-c", "sleep 600 & echo $! > " + child_file + ".new; mv " + child_file +
                              ".new " + child_file + "; read go; exec " + c.then +
                              " -c 'read stay'"};
    command.stdin_mode = Stdio::Pipe;
    command.stdout_mode = Stdio::Null;
    auto parent = spawn_helper(command);
    ASSERT_TRUE(parent.has_value()) << parent.error().text;
    // The negative pid signals the whole process group the parent leads, sleep included, which
    // would otherwise run on for ten minutes. Only the parent is ours to reap.
    struct Ender {
      Child& child;
      ~Ender() {
        ::kill(-child.pid, SIGKILL);
        (void)wait_child(child);
      }
    } ender{*parent};
    pid_t child = 0;
    // A pid alone isn't enough: between fork and exec the child still runs the shell's executable.
    ASSERT_TRUE(test_support::wait_for("the child to run sleep", [&] {
      std::ifstream(child_file) >> child;
      return child > 0 && exe_name(child) == "sleep";
    }));
    EXPECT_EQ(classify_peer(child), c.before);
    // A repeated question must give the same answer, and sets up the check below that no
    // remembered answer outlives the exec.
    EXPECT_EQ(classify_peer(child), c.before) << "asked again";

    ASSERT_EQ(::write(parent->stdin_pipe.get(), "go\n", 3), 3);
    const std::string then_name = fs::path(c.then).filename();
    // The write returns before the shell has acted on the line, so the switch is awaited by the
    // parent's executable name.
    ASSERT_TRUE(test_support::wait_for("the parent to replace itself",
                                       [&] { return exe_name(parent->pid) == then_name; }));
    EXPECT_EQ(classify_peer(child), c.after);
  }
}

// Only an outside peer carries a name to put in the sentence; the other kinds fall back to "this
// program".
TEST(Peers, RefusalText) {
  const std::string tail =
      " wasn't. To let programs outside Marlinth control it, turn on control.outside_programs "
      "(Settings, Automation)";
  EXPECT_EQ(outside_refusal_text(PeerOutside{"curl"}),
            "Marlinth takes this only from programs started in its panes, and curl" + tail);
  EXPECT_EQ(outside_refusal_text(PeerPane{}),
            "Marlinth takes this only from programs started in its panes, and this program" + tail);
  EXPECT_EQ(outside_refusal_text(PeerMarlinth{}),
            "Marlinth takes this only from programs started in its panes, and this program" + tail);
}

}  // namespace
}  // namespace marlinth::ipc
