// The lock a session host keeps beside its endpoint: held while the host
// lives, what whoever finds the endpoint refusing connections goes by, and
// gone with the socket file when the host leaves.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "base/unique_fd.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/endpoint_lock.hpp"
#include "ipc/test_support.hpp"
#include "support/env_guard.hpp"

namespace marlinth::ipc {
namespace {

// Whether anything is at the path, a dangling link included.
bool present(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

class EndpointLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_RUNTIME_DIR", base_.path());
    auto made = session_endpoint(std::nullopt, SessionId{0xab});
    ASSERT_TRUE(made.has_value());
    endpoint_ = *made;
  }
  std::string lock_file() const { return base_ / "marlinth/00000000000000ab.lock"; }

  testing::TempDir base_;
  test_support::EnvGuard env_;
  std::optional<Endpoint> endpoint_;
};

TEST_F(EndpointLockTest, AHostHoldsItUntilItLeavesItsEndpoint) {
  auto lock = lock_endpoint(*endpoint_);
  ASSERT_TRUE(lock.has_value()) << lock.error().text();
  EXPECT_EQ(lock->path(), lock_file());
  struct stat status {};
  ASSERT_EQ(::lstat(lock_file().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // flock(1) as another process finds it held; so does a second host.
  EXPECT_EQ(testing::run_shell("flock -n -E 7 " + lock_file() + " true"), 7);
  auto second = lock_endpoint(*endpoint_);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().context, IoContext::LockingEndpoint);
  EXPECT_EQ(endpoint_holder(*endpoint_), EndpointHolder::Alive);
  // Whoever would take a gone host's lock file leaves a held one alone.
  remove_endpoint_lock(*endpoint_);
  EXPECT_TRUE(std::filesystem::exists(lock_file()));

  ASSERT_TRUE(listen(*endpoint_).has_value());
  remove_locked_endpoint(*endpoint_, std::move(*lock));
  EXPECT_FALSE(std::filesystem::exists(endpoint_->path()));
  EXPECT_FALSE(std::filesystem::exists(lock_file()));
  EXPECT_EQ(endpoint_holder(*endpoint_), EndpointHolder::Unknown);
}

TEST_F(EndpointLockTest, WhatTheLockTellsOfTheHost) {
  struct Case {
    std::string name;
    // Leaves the lock file as the case has it; what must stay open for it.
    std::function<base::UniqueFd(const std::string& path)> leave;
    EndpointHolder holder;
    bool removable;  // by remove_endpoint_lock
  };
  const auto open_lock = [](const std::string& path) {
    return base::UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  };
  const Case cases[] = {
      {"no lock file: a host that takes none", [](const std::string&) { return base::UniqueFd(); },
       EndpointHolder::Unknown, false},
      {"left by a host that is gone", open_lock, EndpointHolder::Gone, true},
      {"held",
       [&](const std::string& path) {
         // Another open file of it: its flock conflicts with any other's.
         base::UniqueFd file = open_lock(path);
         if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "flock failed";
         return file;
       },
       EndpointHolder::Alive, false},
      // Never followed, so never taken for a free lock.
      {"a symbolic link",
       [](const std::string& path) {
         if (::symlink("/nonexistent/target", path.c_str()) != 0) ADD_FAILURE() << "symlink";
         return base::UniqueFd();
       },
       EndpointHolder::Alive, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(lock_file().c_str());
    const base::UniqueFd kept = c.leave(lock_file());
    EXPECT_EQ(endpoint_holder(*endpoint_), c.holder);
    const bool there = present(lock_file());
    remove_endpoint_lock(*endpoint_);
    EXPECT_EQ(present(lock_file()), there && !c.removable);
  }
}

TEST_F(EndpointLockTest, AHostRefusesALinkPlantedAtItsLock) {
  const std::string target = base_ / "planted";
  ASSERT_EQ(::symlink(target.c_str(), lock_file().c_str()), 0);
  auto lock = lock_endpoint(*endpoint_);
  ASSERT_FALSE(lock.has_value());
  EXPECT_EQ(lock.error().context, IoContext::OpeningEndpointLock);
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace marlinth::ipc
