/*
 * Tests how endpoint and lock paths are named, bounded, listed and removed, and that one process
 * at a time can hold the coordinator's lock. The fixture points XDG_RUNTIME_DIR at a temporary
 * directory, so the calls given no directory (std::nullopt) work in there and leave a running
 * installation alone. The lock test uses flock(1) as the second process, both to probe the lock
 * and to hold it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/spawn.hpp"
#include "ipc/test_support.hpp"
#include "support/env_guard.hpp"
#include "wait_for.hpp"

namespace marlinth::ipc {
namespace {

// env_ is declared after base_ and so destroyed first: the variable is restored before the
// directory it names goes away.
class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.set("XDG_RUNTIME_DIR", base_.path()); }
  std::string dir() const { return base_ / "marlinth"; }

  testing::TempDir base_;
  test_support::EnvGuard env_;
};

TEST_F(EndpointTest, NamesOfTheEndpoints) {
  auto coordinator = coordinator_endpoint(std::nullopt);
  ASSERT_TRUE(coordinator.has_value());
  EXPECT_EQ(coordinator->path(), dir() + "/coordinator.sock");
  // The id becomes 16 lower-case hex digits with leading zeros: 255 gives 00000000000000ff.
  auto session = session_endpoint(std::nullopt, SessionId{255});
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->path(), dir() + "/00000000000000ff.sock");
}

TEST_F(EndpointTest, PathLengthLimit) {
  // The directory is base + "/marlinth" + "/"; names fill up to 103 and 104 bytes.
  const size_t used = dir().size() + 1 + 5;
  // The 1 and 5 in used stand for the slash and ".sock". With a 40-byte directory, used is 46, and
  // a name of 57 gives exactly 103. The base path must be short enough that the subtraction
  // doesn't wrap around.
  auto longest = endpoint_path(std::string(103 - used, 'a'), std::nullopt);
  ASSERT_TRUE(longest.has_value());
  EXPECT_EQ(longest->path().size(), 103u);
  auto too_long = endpoint_path(std::string(104 - used, 'a'), std::nullopt);
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().kind, IpcErrorKind::PathTooLong);
  EXPECT_EQ(too_long.error().text(),
            "the socket path " + dir() + "/" + std::string(104 - used, 'a') + ".sock is too long");
}

TEST_F(EndpointTest, NameThatIsNotUtf8) {
  // 0xff can't occur in UTF-8; the error text shows it as the replacement character, bytes ef bf
  // bd, so that the message itself stays valid.
  auto endpoint = endpoint_path("a\xff", std::nullopt);
  ASSERT_FALSE(endpoint.has_value());
  EXPECT_EQ(endpoint.error().text(),
            "the runtime directory " + dir() +
                "/a\xef\xbf\xbd.sock can't be used: its path isn't valid UTF-8");
}

TEST_F(EndpointTest, ListingKeepsOnlySessionNames) {
  // Called because it leaves the directory in place, which touch needs.
  ASSERT_TRUE(coordinator_endpoint(std::nullopt).has_value());
  for (const char* name :
       {"coordinator.sock", "coordinator.lock", "00000000000000ab.lock",
        "00000000000000ff.sock.old", "00000000000000fg.sock", "ff.sock", "00000000000000FF.sock"}) {
    ASSERT_EQ(testing::run_shell("touch '" + dir() + "/" + name + "'"), 0);
  }
  // Listing goes by name alone, so even a directory counts if it is called like a session.
  ASSERT_EQ(::mkdir((dir() + "/0000000000000abc.sock").c_str(), 0700), 0);
  auto listed = list_endpoints(std::nullopt);
  ASSERT_TRUE(listed.has_value());
  std::vector<std::string> names;
  for (const auto& [name, endpoint] : *listed) names.push_back(name);
  // Directories are read in no particular order, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  // Kept are names of exactly 16 hex digits, in either case, before ".sock"; "fg" isn't hex and
  // "ff" is too short.
  EXPECT_EQ(names, (std::vector<std::string>{"00000000000000FF", "0000000000000abc"}));

  auto sessions = list_sessions(std::nullopt);
  ASSERT_TRUE(sessions.has_value());
  std::vector<uint64_t> ids;
  for (const auto& [id, endpoint] : *sessions) ids.push_back(id.value);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<uint64_t>{0xff, 0xabc}));
}

TEST_F(EndpointTest, RemovingAndTesting) {
  auto endpoint = session_endpoint(std::nullopt, SessionId{1});
  ASSERT_TRUE(endpoint.has_value());
  EXPECT_FALSE(is_socket(*endpoint));
  {
    auto listener = listen(*endpoint);
    ASSERT_TRUE(listener.has_value());
  }
  EXPECT_TRUE(is_socket(*endpoint));  // left on disk by a closed listener
  remove_endpoint(*endpoint);
  EXPECT_FALSE(is_socket(*endpoint));
  remove_endpoint(*endpoint);  // already gone: nothing happens
}

TEST(SessionIdText, FormatAndParse) {
  EXPECT_EQ(format_session_id(SessionId{1}), "0000000000000001");
  EXPECT_EQ(format_session_id(SessionId{UINT64_MAX}), "ffffffffffffffff");
  struct Case {
    const char* text;
    std::optional<uint64_t> id;
  };
  // The value counts, not the number of digits: 20 digits with leading zeros are fine, while a 1
  // and 16 zeros is 2^64, one past the largest id. A plus sign is taken, a minus sign or "0x" is
  // not.
  const Case cases[] = {
      {"+ff", 255},
      {"FF", 255},
      {"00000000000000000001", 1},
      {"ffffffffffffffff", UINT64_MAX},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-1", std::nullopt},
      {"0x10", std::nullopt},
      {"a b", std::nullopt},
      {"10000000000000000", std::nullopt},
      {"g", std::nullopt},
  };
  for (const auto& c : cases) {
    auto id = parse_session_id(c.text);
    if (c.id) {
      ASSERT_TRUE(id.has_value()) << c.text;
      EXPECT_EQ(id->value, *c.id) << c.text;
    } else {
      EXPECT_FALSE(id.has_value()) << c.text;
    }
  }
}

TEST_F(EndpointTest, CoordinatorLockIsExclusiveAcrossProcesses) {
  // Two layers: the outer result is an error or not, the inner one is empty when someone else
  // holds the lock.
  auto first = coordinator_lock(std::nullopt);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->has_value());
  // flock(1) as a second process: -n fails at once with status 1 while held.
  const std::string lock = dir() + "/coordinator.lock";
  // -E 7 picks the exit status for a held lock, so that it can't be mistaken for another failure
  // of flock.
  EXPECT_EQ(testing::run_shell("flock -n -E 7 " + lock + " true"), 7);
  // The descriptor is close-on-exec: a child started now does not keep the lock.
  EXPECT_NE(::fcntl(first->value().get(), F_GETFD) & FD_CLOEXEC, 0);
  struct stat before {};
  ASSERT_EQ(::stat(lock.c_str(), &before), 0);
  // Closing the only descriptor releases the lock, and flock now succeeds.
  first->value().reset();
  EXPECT_EQ(testing::run_shell("flock -n -E 7 " + lock + " true"), 0);

  // Held by another process (flock running a shell that waits for its input
  // to end): we see it held, not an error.
  Command holder;
  holder.program = "flock";
  // flock runs the shell only once it has the lock, so the ready file proves it is held.
  holder.args = {"-n", lock, "sh", "-c", "echo held > " + dir() + "/ready; read line"};
  holder.stdin_mode = Stdio::Pipe;
  auto child = spawn_helper(holder);
  ASSERT_TRUE(child.has_value());
  ASSERT_TRUE(test_support::wait_for(
      "flock to hold the lock", [&] { return ::access((dir() + "/ready").c_str(), F_OK) == 0; }));
  auto second = coordinator_lock(std::nullopt);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->has_value());
  // End of input finishes the shell and then flock; waiting for that exit makes sure the lock is
  // free before it is tried again.
  child->stdin_pipe.reset();
  ASSERT_TRUE(wait_child(*child).has_value());
  auto third = coordinator_lock(std::nullopt);
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(third->has_value());
  struct stat after {};
  ASSERT_EQ(::stat(lock.c_str(), &after), 0);
  // The lock file must stay the same inode: locks on a replaced file would not exclude each other.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

}  // namespace
}  // namespace marlinth::ipc
