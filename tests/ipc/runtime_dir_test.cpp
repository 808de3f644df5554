/*
 * Checks how the runtime directory is named, created and vetted. read_instance takes an optional
 * instance name from the environment, choose_runtime_dir turns it and the environment's base
 * folders into a path, and ensure_runtime_dir creates that path or refuses what it finds there.
 * runtime_dir is tested as the whole of it, with a real folder. Refusals are compared by their
 * full text, so rewording a message means changing it here too.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ipc/platform/runtime_dir.hpp"
#include "ipc/test_support.hpp"
#include "support/env_guard.hpp"

namespace marlinth::ipc {
namespace {

TEST(Instance, ReadFromTheEnvironment) {
  struct Case {
    std::optional<std::string> value;
    std::optional<Instance> expected;  // nothing: BadInstance
  };
  // Unset and empty both mean the default instance. Sixteen characters pass and seventeen don't,
  // and the accented letter is refused because only ASCII letters count.
  const Case cases[] = {
      {std::nullopt, Instance{}},
      {"", Instance{}},
      {"dev_2-A", Instance{"dev_2-A"}},
      {"abcdefghijklmnop", Instance{"abcdefghijklmnop"}},
      {"abcdefghijklmnopq", std::nullopt},
      {"a.b", std::nullopt},
      {"a b", std::nullopt},
      {"caf\xc3\xa9", std::nullopt},
  };
  for (const auto& c : cases) {
    test_support::EnvGuard env;
    env.set("MARLINTH_INSTANCE", c.value);
    auto instance = read_instance();
    if (c.expected) {
      ASSERT_TRUE(instance.has_value()) << c.value.value_or("(unset)");
      EXPECT_EQ(*instance, *c.expected);
    } else {
      // The value can be read without a check here, since the unset case expects an instance and
      // so never reaches this branch.
      ASSERT_FALSE(instance.has_value()) << *c.value;
      EXPECT_EQ(instance.error().text(),
                "MARLINTH_INSTANCE must be at most 16 letters, digits, '-' or '_'");
    }
  }
}

TEST(RuntimeDir, ChoiceOfDirectory) {
  const std::string uid = std::to_string(::geteuid());
  const std::string long_dir = "/" + std::string(71, 'x');  // "/xxx.../marlinth" is 81 bytes
  const std::string too_long = "/" + std::string(72, 'x');  // 82 bytes with "/marlinth"
  struct Case {
    std::optional<std::string> xdg, tmpdir;
    Instance instance;
    std::string expected;
  };
  // XDG_RUNTIME_DIR is tried first, then TMPDIR, then /tmp. A base is passed over when it is
  // empty, relative, or would make the path longer than 81 bytes. Outside XDG_RUNTIME_DIR the name
  // gets the user ID, as such a folder may be shared between users.
  const Case cases[] = {
      {"/run/user/1000", std::nullopt, std::nullopt, "/run/user/1000/marlinth"},
      {"/run/user/1000", std::nullopt, "dev", "/run/user/1000/marlinth-dev"},
      {"", std::nullopt, std::nullopt, "/tmp/marlinth-" + uid},
      {"run", std::nullopt, std::nullopt, "/tmp/marlinth-" + uid},
      {std::nullopt, "/var/tmp", "dev", "/var/tmp/marlinth-" + uid + "-dev"},
      {std::nullopt, "", std::nullopt, "/tmp/marlinth-" + uid},
      {long_dir, std::nullopt, std::nullopt, long_dir + "/marlinth"},
      {too_long, std::nullopt, std::nullopt, "/tmp/marlinth-" + uid},
      {too_long, std::nullopt, "dev", "/tmp/marlinth-" + uid + "-dev"},
      {std::nullopt, too_long, std::nullopt, "/tmp/marlinth-" + uid},
  };
  for (const auto& c : cases) {
    test_support::EnvGuard env;
    env.set("XDG_RUNTIME_DIR", c.xdg);
    env.set("TMPDIR", c.tmpdir);
    EXPECT_EQ(choose_runtime_dir(c.instance), c.expected)
        << c.xdg.value_or("-") << " " << c.tmpdir.value_or("-");
  }
  // Guards the length the cases rely on: 72 bytes of folder and 9 of "/marlinth" sit exactly on
  // the limit.
  EXPECT_EQ((long_dir + "/marlinth").size(), 81u);
}

TEST(RuntimeDir, CreatedPrivateAndChecked) {
  testing::TempDir base;
  test_support::EnvGuard env;
  env.set("XDG_RUNTIME_DIR", base.path());
  auto dir = runtime_dir(Instance{"t1"});
  ASSERT_TRUE(dir.has_value()) << dir.error().text();
  EXPECT_EQ(*dir, base / "marlinth-t1");
  struct stat status {};
  // lstat doesn't follow links, so a symlink to a directory would fail the next check.
  ASSERT_EQ(::lstat(dir->c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 077, 0u);
  // A second call finds the directory already there and must accept it.
  EXPECT_TRUE(runtime_dir(Instance{"t1"}).has_value());
}

TEST(RuntimeDir, UnsafeDirectoriesAreRefused) {
  testing::TempDir base;
  const std::string open_dir = base / "open";
  ASSERT_EQ(::mkdir(open_dir.c_str(), 0700), 0);
  // mkdir's mode is narrowed by the umask, so chmod sets the group bits for certain.
  ASSERT_EQ(::chmod(open_dir.c_str(), 0750), 0);
  const std::string foreign = base / "foreign";
  ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
  // Giving a folder away takes root's rights, so this test needs them. Its mode stays 0700, which
  // leaves the owner as the one reason to refuse it.
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  const std::string link = base / "link";
  // The target is a private folder that would pass by itself, so the refusal shows that the link
  // isn't followed.
  ASSERT_EQ(::mkdir((base / "target").c_str(), 0700), 0);
  ASSERT_EQ(::symlink((base / "target").c_str(), link.c_str()), 0);
  const std::string file = base / "file";
  ASSERT_EQ(testing::run_shell("touch " + file), 0);

  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {open_dir, "other users can access it"},
      {foreign, "it belongs to another user (nobody, user ID 65534)"},
      {link, "it isn't a directory"},
      {file, "it isn't a directory"},
  };
  for (const auto& c : cases) {
    auto checked = ensure_runtime_dir(c.path);
    ASSERT_FALSE(checked.has_value()) << c.path;
    EXPECT_EQ(checked.error().kind, IpcErrorKind::UnsafeDirectory);
    EXPECT_EQ(checked.error().text(),
              fmt::format("the runtime directory {} can't be used: {}", c.path, c.reason));
  }
  // Refused, never repaired.
  struct stat status {};
  ASSERT_EQ(::stat(open_dir.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0750u);
}

// Just the last folder of the path is created. A missing parent is reported as an Io error, not as
// an unsafe directory.
TEST(RuntimeDir, MissingParentFailsCreation) {
  testing::TempDir base;
  auto checked = ensure_runtime_dir(base / "missing/marlinth");
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().kind, IpcErrorKind::Io);
  EXPECT_EQ(checked.error().text(),
            "creating the runtime directory failed: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace marlinth::ipc
