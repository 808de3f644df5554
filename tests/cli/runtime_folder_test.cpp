// Without XDG_RUNTIME_DIR the programs meet in a folder of the shared
// temporary folder, which any local user can make first. Each program then
// refuses to start, and says whose the folder is and how to get past it.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "harness.hpp"

namespace marlinth::cli::testing {
namespace {

TEST(RuntimeFolder, AnotherUsersFolderIsNamedWithItsOwnerAndTheWayOut) {
  Sandbox sandbox;
  const std::string tmp = sandbox.root() + "/tmp";
  ASSERT_EQ(::mkdir(tmp.c_str(), 0777), 0);
  const std::string taken = fmt::format("{}/marlinth-{}-t", tmp, ::geteuid());
  ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
  // Only root can give a folder away.
  if (::chown(taken.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "can't give a folder away";

  const std::string refusal = fmt::format(
      "the runtime directory {} can't be used: it belongs to another user (nobody, user ID "
      "65534); set XDG_RUNTIME_DIR to a folder of your own (mode 0700) to meet there instead",
      taken);
  const Env shared_tmp{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", tmp}};
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string program;
    std::string err;
  };
  const Case cases[] = {
      {"client", {"list"}, kClient, "marlinth: " + refusal + "\n"},
      {"coordinator", {}, MARLINTH_BUILD_DIR "/src/daemon/marlinthd", "Error: " + refusal + "\n"},
  };
  for (const Case& c : cases) {
    const auto result = sandbox.run(c.args, RunOptions().with_env(shared_tmp).as(c.program));
    EXPECT_NE(result.status, 0) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
  }
}

}  // namespace
}  // namespace marlinth::cli::testing
