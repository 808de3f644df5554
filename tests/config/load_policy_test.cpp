/*
 * Checks how policy files lock settings over the user's own. Policy text is written to a scratch
 * folder and applied either through apply_policies(), for a given list of files, or through
 * apply_policy_file() with the system origin, and the resulting layer is examined for locked
 * values, problems and files read. One test goes through the whole loader to show how the locks
 * meet the settings. The fixture at the end covers the ownership rules for system policies and
 * needs root, because it gives files to other users.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/error.hpp"
#include "config/load/policy.hpp"
#include "config/load_fixtures/load_helpers.hpp"
#include "config/load_fixtures/scratch.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {
namespace {

using ::testing::ElementsAre;
using testing::load;
using testing::problem_lines;
using testing::Scratch;

namespace fs = std::filesystem;

// The value as TOML text, which shows its type as well as its amount: 13.0 and 13 differ here.
// "(not locked)" cannot be mistaken for a value, since a TOML string would come with quotes.
std::string locked_text(const PolicyLayer& layer, const std::string& key) {
  auto found = layer.locked.find(key);
  if (found == layer.locked.end()) return "(not locked)";
  return toml::to_string(found->second.value);
}

TEST(LoadPolicy, LockedValuesBeatTheFilesButValuesKeepWhatTheFilesSay) {
  Scratch scratch;
  const fs::path main = scratch.write("config.toml", "[ai]\nenabled = true\n");
  const fs::path policy = scratch.write("policy.toml", "[ai]\nenabled = false\n");
  const LoadedConfig loaded = load(main, nullptr, PolicySource::given({policy}));
  EXPECT_TRUE(loaded.problems.empty());
  // The loaded result keeps both sides: `config` holds what is in force (false), `values` and
  // `origins` what the user's file says and where (true), and `policy` which file holds the lock.
  EXPECT_FALSE(loaded.config.ai.enabled);
  EXPECT_EQ(toml::to_string(loaded.values.at("ai.enabled")), "true");
  EXPECT_EQ(loaded.origins.at("ai.enabled").file, main);
  EXPECT_EQ(loaded.policy.at("ai.enabled").source, policy.string());
  EXPECT_THAT(loaded.files, ElementsAre(main, policy));
}

// Files are merged key by key. The second file replaces the size, 20 by 30, while the family from
// the first stays locked and its unknown key is left out.
TEST(LoadPolicy, TheLaterFileWinsAndOneBadFieldLeavesTheOthers) {
  Scratch scratch;
  const fs::path first =
      scratch.write("a.toml", "[font]\nsize = 20\nbogus = 1\nfamily = [\"A\"]\n");
  const fs::path second = scratch.write("b.toml", "font.size = 30 # comment\n");
  const PolicyLayer layer = apply_policies(PolicySource::given({first, second}));
  EXPECT_EQ(locked_text(layer, "font.size"), "30");
  EXPECT_EQ(layer.locked.at("font.size").source, second.string());
  EXPECT_EQ(locked_text(layer, "font.family"), "[\"A\"]");
  EXPECT_EQ(layer.locked.count("font.bogus"), 0u);
  EXPECT_THAT(layer.files, ElementsAre(first, second));
}

// A lock with a bad value is not dropped, which would hand the setting back to the user's file.
// The size is locked at its default, 13.0, and the problem says so.
TEST(LoadPolicy, AWrongValueLocksTheDefault) {
  Scratch scratch;
  const fs::path policy = scratch.write("policy.toml", "[font]\nsize = \"huge\"\n");
  const PolicyLayer layer = apply_policies(PolicySource::given({policy}));
  EXPECT_EQ(locked_text(layer, "font.size"), "13.0");
  ASSERT_EQ(layer.problems.size(), 1u);
  EXPECT_EQ(layer.problems[0].message,
            "font.size must be a number from 6 to 72, not \"huge\"; locking it at 13.0");
}

TEST(LoadPolicy, MissingFiles) {
  Scratch scratch;
  PolicyLayer system;
  // No system policy is the ordinary state of a machine, so a missing file adds no problem and is
  // not listed.
  apply_policy_file(system, scratch.path("absent.toml"), PolicyOrigin::System);
  EXPECT_TRUE(system.problems.empty());
  EXPECT_TRUE(system.files.empty());
  EXPECT_TRUE(system.locked.empty());

  // A file asked for by name is expected to exist, so the same absence is now a problem. It still
  // locks nothing, unlike a file that exists but cannot be read.
  const PolicyLayer given = apply_policies(PolicySource::given({scratch.path("absent.toml")}));
  ASSERT_EQ(given.problems.size(), 1u);
  EXPECT_EQ(given.problems[0].message, "can't read it: " + base::os_error(ENOENT).text());
  EXPECT_TRUE(given.locked.empty());
}

// A policy that is there but cannot be read may have meant to lock anything:
// it fails closed, as one that cannot be parsed does.
TEST(LoadPolicy, AnUnreadableOrBrokenPolicySwitchesAiOff) {
  Scratch scratch;
  // A folder opens but fails to read with EISDIR, even for root, whom file permissions would not
  // stop.
  fs::create_directory(scratch.path("folder.toml"));
  const fs::path broken = scratch.write("broken.toml", "[ai\nenabled = true\n");
  for (const fs::path& path : {scratch.path("folder.toml"), broken}) {
    const PolicyLayer layer = apply_policies(PolicySource::given({path}));
    EXPECT_EQ(locked_text(layer, "ai.enabled"), "false") << path;
    ASSERT_EQ(layer.problems.size(), 1u) << path;
    EXPECT_EQ(layer.problems[0].severity, Severity::Error);
    EXPECT_EQ(layer.locked.at("ai.enabled").source, path.string());
  }
  // Checked outside the loop because only the folder has this message; the broken file reports a
  // parse error.
  const PolicyLayer unreadable = apply_policies(PolicySource::given({scratch.path("folder.toml")}));
  EXPECT_EQ(unreadable.problems[0].message, "can't read it: " + base::os_error(EISDIR).text());
}

TEST(LoadPolicy, OffReadsNothing) {
  const PolicyLayer layer = apply_policies(PolicySource::off());
  EXPECT_TRUE(layer.files.empty());
  EXPECT_TRUE(layer.problems.empty());
  EXPECT_TRUE(layer.locked.empty());
}

// Tests of the ownership check, which applies to policies with the system origin.
class LoadSystemPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp() also skips the test body, so no test goes on to a chown that an ordinary
    // user may not do.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to own files as root and as others";
  }

  // Writes a policy that turns AI off, with the given owner and mode. The chmod sets the exact
  // bits whatever the umask is. Each call writes the same path, so an earlier policy in the test
  // is replaced.
  fs::path policy(mode_t mode, uid_t owner = 0) {
    const fs::path path = scratch_.write("policy.toml", "[ai]\nenabled = false\n");
    EXPECT_EQ(::chown(path.c_str(), owner, 0), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
  }

  Scratch scratch_;
};

TEST_F(LoadSystemPolicy, ARootOwnedClosedFileIsApplied) {
  const fs::path path = policy(0644);
  // An empty result means there is no objection to the file; otherwise it holds the reason.
  EXPECT_EQ(check_policy_file_owner(path), std::nullopt);
  PolicyLayer layer;
  apply_policy_file(layer, path, PolicyOrigin::System);
  EXPECT_TRUE(layer.problems.empty());
  EXPECT_EQ(locked_text(layer, "ai.enabled"), "false");
}

TEST_F(LoadSystemPolicy, AnUntrustedFileIsListedAndIgnored) {
  // Mode 0664 lets the group write and 0646 lets others write, and either is enough to refuse the
  // file. The last row has a good mode but the wrong owner.
  const struct {
    mode_t mode;
    uid_t owner;
    const char* reason;
  } cases[] = {
      {0664, 0, "only root may be able to change it (chmod go-w)"},
      {0646, 0, "only root may be able to change it (chmod go-w)"},
      {0644, 4242, "it must be owned by root"},
  };
  for (const auto& row : cases) {
    const fs::path path = policy(row.mode, row.owner);
    PolicyLayer layer;
    apply_policy_file(layer, path, PolicyOrigin::System);
    // The ignored file still counts as one that was looked at. It gives a warning and locks
    // nothing, whereas a policy that cannot be read or parsed gives an error and turns AI off.
    EXPECT_THAT(layer.files, ElementsAre(path));
    EXPECT_TRUE(layer.locked.empty());
    ASSERT_EQ(layer.problems.size(), 1u);
    EXPECT_EQ(layer.problems[0].severity, Severity::Warning);
    EXPECT_EQ(layer.problems[0].message, std::string("ignored: ") + row.reason);
  }
}

TEST_F(LoadSystemPolicy, ALinkIsJudgedByItsTarget) {
  const fs::path target = policy(0644);
  const fs::path link = scratch_.path("link.toml");
  fs::create_symlink(target, link);
  // On Linux a link's own mode is 0777, which would be refused, so passing here shows that the
  // target's mode is used. Opening the target to everyone below then changes the answer for the
  // link.
  EXPECT_EQ(check_policy_file_owner(link), std::nullopt);
  ::chmod(target.c_str(), 0666);
  EXPECT_EQ(check_policy_file_owner(link), "only root may be able to change it (chmod go-w)");
}

// The same mode and owner would be refused for a system policy. A file given by name is applied
// without that check.
TEST_F(LoadSystemPolicy, ExplicitFilesAreNotCheckedForTheirOwner) {
  const fs::path path = policy(0666, 4242);
  const PolicyLayer layer = apply_policies(PolicySource::given({path}));
  EXPECT_TRUE(layer.problems.empty());
  EXPECT_EQ(locked_text(layer, "ai.enabled"), "false");
}

}  // namespace
}  // namespace marlinth::config
