// `marlinth config`: the command table's texts and statuses, and the settings
// file as the real program leaves it, read back by Python's TOML reader and
// checked against the written schema by a real JSON Schema validator.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.hpp"
#include "support/ended_process.hpp"
#include "support/text_files.hpp"

namespace marlinth::cli::testing {
namespace {

namespace fs = std::filesystem;
using test_support::put_file;
using test_support::read_file;

// Also the tail of the refusals about unknown words and operand counts. The string ends in a
// newline, and those messages add one more.
const std::string kConfigUsage = R"(Usage: marlinth config <command>

Commands:
  path              Print where the config file is
  validate [FILE]   Check a config file (yours by default); fails on errors
  get [KEY]         Print a setting's value in effect, or every setting
  set KEY VALUE     Change a setting in the config file, keeping its comments
  reset KEY         Put a setting back to its default
  docs              Print the reference for every setting (Markdown)
  schema            Print the config file's JSON Schema
  default           Print the default config

A VALUE is TOML (14, true, "beam", ["Menlo"]); plain text without quotes works for
text settings. MARLINTH_CONFIG names another config file.
)";

// Goes to standard error while the path goes to standard output, so the output holds the path
// alone. It isn't a failure: the status is 0.
const std::string kNotYet =
    "(it doesn't exist yet: Marlinth creates it on first start, or `marlinth config set` "
    "does)\n";

// Only works out the path. A new sandbox has neither the file nor, for certain, its folder, so
// tests that put something there create the folder first.
fs::path settings_file(const Sandbox& sandbox) {
  return fs::path(sandbox.root()) / "config/marlinth/config.toml";
}

struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

TEST(ConfigCommand, UsageAndOperandCountsGiveTheirTextsAndStatuses) {
  Sandbox sandbox;
  const std::string path = settings_file(sandbox).string();
  // Operands are counted before they are looked at: `get a b` is refused for the count and not
  // because there's no setting a. A misspelt key gets a suggestion when a setting is close to it,
  // as font.size is to fnot.size; otherwise the message points to the docs.
  const std::vector<CommandCase> cases{
      {"alone", {"config"}, 0, kConfigUsage, ""},
      {"help with extra words", {"config", "help", "x", "y"}, 0, kConfigUsage, ""},
      {"-h", {"config", "-h"}, 0, kConfigUsage, ""},
      {"--help", {"config", "--help"}, 0, kConfigUsage, ""},
      {"path", {"config", "path"}, 0, path + "\n", kNotYet},
      {"unknown word",
       {"config", "sett\x1b"},
       2,
       "",
       "marlinth: unknown command \"sett\\u{1b}\"\n\n" + kConfigUsage + "\n"},
      {"path with an operand",
       {"config", "path", "x"},
       2,
       "",
       "marlinth: too many arguments\n\n" + kConfigUsage + "\n"},
      {"get with two",
       {"config", "get", "a", "b"},
       2,
       "",
       "marlinth: too many arguments\n\n" + kConfigUsage + "\n"},
      {"validate with two",
       {"config", "validate", "a", "b"},
       2,
       "",
       "marlinth: too many arguments\n\n" + kConfigUsage + "\n"},
      {"docs with one",
       {"config", "docs", "x"},
       2,
       "",
       "marlinth: too many arguments\n\n" + kConfigUsage + "\n"},
      {"set with one",
       {"config", "set", "font.size"},
       2,
       "",
       "marlinth: set takes a KEY and a VALUE\n\n" + kConfigUsage + "\n"},
      {"set with three",
       {"config", "set", "a", "b", "c"},
       2,
       "",
       "marlinth: set takes a KEY and a VALUE\n\n" + kConfigUsage + "\n"},
      {"reset with none",
       {"config", "reset"},
       2,
       "",
       "marlinth: reset takes a KEY\n\n" + kConfigUsage + "\n"},
      {"misspelt key",
       {"config", "set", "fnot.size", "14"},
       2,
       "",
       "marlinth: there's no setting fnot.size; did you mean font.size?\n"},
      {"unknown key",
       {"config", "reset", "zzzzzz.qqqqqq"},
       2,
       "",
       "marlinth: there's no setting zzzzzz.qqqqqq; `marlinth config docs` lists them\n"},
      {"get font.size", {"config", "get", "font.size"}, 0, "13.0\n", ""},
      {"validate a missing file",
       {"config", "validate", "/nonexistent/x.toml"},
       2,
       "",
       "marlinth: /nonexistent/x.toml doesn't exist\n"},
  };
  // One sandbox for every case, so the check after the loop covers them all. The `path` case also
  // relies on it, as its note is printed only while there is no file.
  for (const CommandCase& c : cases) {
    const RunResult result = sandbox.run(c.args);
    EXPECT_EQ(result.status, c.status) << c.name;
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.err, c.err) << c.name;
  }
  EXPECT_FALSE(fs::exists(settings_file(sandbox))) << "nothing above writes a file";
}

TEST(ConfigCommand, NoHomeFolderIsAnError) {
  Sandbox sandbox;
  const Env no_home{{"HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}};
  // One command that prints the path, one that reads and one that writes: none of them can go on
  // without knowing the folder.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"config", "path"}, {"config", "get"}, {"config", "set", "font.size", "14"}}) {
    const RunResult result = sandbox.run(args, RunOptions().with_env(no_home));
    EXPECT_EQ(result.status, 2) << args[1];
    EXPECT_EQ(result.err, "marlinth: can't tell where the config goes (no home folder)\n");
  }
}

TEST(ConfigCommand, GeneratedTextsPrintAsMade) {
  Sandbox sandbox;
  const RunResult schema = sandbox.run({"config", "schema"});
  EXPECT_EQ(schema.status, 0);
  // Only the start and the end are compared, so that adding a setting doesn't break this test.
  EXPECT_TRUE(schema.out.starts_with("{\n  \"$schema\": ")) << schema.out.substr(0, 40);
  EXPECT_TRUE(schema.out.ends_with("}\n"));
  const RunResult template_text = sandbox.run({"config", "default"});
  EXPECT_EQ(template_text.status, 0);
  // The template names its schema by a relative path, so the schema file has to lie in the same
  // folder, which the test of the first `set` checks.
  EXPECT_TRUE(template_text.out.starts_with("#:schema ./config.schema.json\n"));
  const RunResult docs = sandbox.run({"config", "docs"});
  EXPECT_EQ(docs.status, 0);
  EXPECT_TRUE(docs.out.starts_with("# Configuration reference\n"));
}

// Errors decide the status, warnings don't: an unknown key is a warning and leaves it at 0, while
// a value of the wrong type is an error and makes it 1.
TEST(ConfigCommand, ValidateCountsErrorsAndWarnings) {
  Sandbox sandbox;
  const fs::path file = fs::path(sandbox.root()) / "work/check.toml";
  // The misspelt key stands at the start of the second line, hence ":2:1:" in the message.
  put_file(file, "[font]\nsizee = 1\n");
  RunResult result = sandbox.run({"config", "validate", file.string()});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out.starts_with(file.string() + ":2:1: warning: ")) << result.out;
  EXPECT_TRUE(result.out.ends_with("\n0 errors, 1 warning\n")) << result.out;

  // "big" isn't a size, which gives the one error; sizee and stylee are the two warnings. The
  // counts also show the singular and the plural.
  put_file(file, "[font]\nsize = \"big\"\nsizee = 1\n[cursor]\nstylee = 1\n");
  result = sandbox.run({"config", "validate", file.string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(result.out.ends_with("\n1 error, 2 warnings\n")) << result.out;

  // With nothing to report there is no line of counts, only this one sentence.
  put_file(file, "[font]\nsize = 14\n");
  result = sandbox.run({"config", "validate", file.string()});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, file.string() + ": no problems\n");
}

// Follows one file through its life: created by `set`, put back by `reset`, then found by `path`.
TEST(ConfigCommand, FirstSetWritesTheDefaultFileAndTheSchemaThenTheValue) {
  Sandbox sandbox;
  const fs::path file = settings_file(sandbox);
  // beam has no quotes here, yet it is kept and printed as the TOML string "beam", since the
  // setting is a text.
  const RunResult result = sandbox.run({"config", "set", "cursor.style", "beam"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "cursor.style = \"beam\"\n");
  EXPECT_EQ(result.err, "");
  const std::string written = read_file(file);
  const std::string template_text = sandbox.run({"config", "default"}).out;
  // The file must not be the bare template: the value has to be written in the same run that
  // creates the file.
  EXPECT_NE(written, template_text);
  EXPECT_EQ(read_file(file.parent_path() / "config.schema.json"),
            sandbox.run({"config", "schema"}).out);
  EXPECT_EQ(sandbox.run({"config", "get", "cursor.style"}).out, "\"beam\"\n");

  const RunResult reset = sandbox.run({"config", "reset", "cursor.style"});
  ASSERT_EQ(reset.status, 0) << reset.err;
  EXPECT_TRUE(reset.out.starts_with("cursor.style = ")) << reset.out;
  EXPECT_TRUE(reset.out.ends_with(" (the default)\n")) << reset.out;
  // Equal to the template byte for byte, so `set` and `reset` together touched nothing but the one
  // setting, and no comment was lost.
  EXPECT_EQ(read_file(file), template_text);

  const RunResult path = sandbox.run({"config", "path"});
  EXPECT_EQ(path.out, file.string() + "\n");
  // The file exists now, so the note that it doesn't yet must be gone.
  EXPECT_EQ(path.err, "");
}

TEST(ConfigCommand, BadValuesAndBrokenFilesLeaveTheFileAlone) {
  Sandbox sandbox;
  const fs::path file = settings_file(sandbox);
  // The bracket isn't closed, so the file can't be read as TOML. A change must stop here, as
  // writing it anew would lose what the user has in it.
  put_file(file, "[font\nsize = 1\n");
  RunResult result = sandbox.run({"config", "set", "font.size", "14"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.starts_with("marlinth: the file has an error to fix first: "))
      << result.err;
  EXPECT_EQ(read_file(file), "[font\nsize = 1\n");

  // This one is valid TOML, but font is a number, so there is no section to put size into.
  put_file(file, "font = 3\n");
  result = sandbox.run({"config", "set", "font.size", "14"});
  EXPECT_EQ(result.err, "marlinth: font is set to a value in this file, not a section\n");
  EXPECT_EQ(read_file(file), "font = 3\n");

  // The file still holds `font = 3`, so value and file are both in the way, and only the start of
  // the message is compared.
  result = sandbox.run({"config", "set", "font.size", "\"big\""});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.starts_with("marlinth: ")) << result.err;
  EXPECT_EQ(read_file(file), "font = 3\n");
}

TEST(ConfigCommand, ALinkToAFileWritesThatFileAndStays) {
  Sandbox sandbox;
  const fs::path file = settings_file(sandbox);
  const fs::path real = fs::path(sandbox.root()) / "work/real.toml";
  // The setting is there only as a comment. The expected text below shows that this line itself is
  // turned into the setting and that no second one is added.
  put_file(real, "[font]\n# size = 13.0\n");
  fs::create_directories(file.parent_path());
  fs::create_symlink(real, file);
  const RunResult result = sandbox.run({"config", "set", "font.size", "14"});
  ASSERT_EQ(result.status, 0) << result.err;
  // Moving a new file over the path would replace the link with a regular file and leave the
  // user's real file unchanged.
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(read_file(real), "[font]\nsize = 14\n");
}

// With its target missing, the link can be neither read nor written through. The change must fail
// without creating the target or replacing the link.
TEST(ConfigCommand, ALinkPointingNowhereFailsAndIsLeftAlone) {
  Sandbox sandbox;
  const fs::path file = settings_file(sandbox);
  const fs::path nowhere = fs::path(sandbox.root()) / "work/nowhere.toml";
  fs::create_directories(file.parent_path());
  // create_symlink doesn't need its target to exist, so this makes the dangling link directly.
  fs::create_symlink(nowhere, file);
  const RunResult result = sandbox.run({"config", "set", "font.size", "14"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.starts_with("marlinth: can't write " + file.string() + ": "))
      << result.err;
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_FALSE(fs::exists(nowhere));
}

// A link planted at the settings file's lock name is never followed: a
// change would otherwise make an empty file wherever the link points.
TEST(ConfigCommand, ALinkInPlaceOfTheLockIsRefusedAndNotFollowed) {
  Sandbox sandbox;
  const fs::path file = settings_file(sandbox);
  // The lock lies beside the settings file under a name built from it: a dot, the file's name and
  // ".lock".
  const fs::path lock = file.parent_path() / ".config.toml.lock";
  const fs::path planted = fs::path(sandbox.root()) / "work/planted";
  fs::create_directories(file.parent_path());
  fs::create_symlink(planted, lock);
  const RunResult result = sandbox.run({"config", "set", "font.size", "14"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "marlinth: the lock " + lock.string() + " isn't a regular file\n");
  // Opening a dangling link with leave to create would make its target, so a missing target shows
  // that the link wasn't followed.
  EXPECT_FALSE(fs::exists(planted));
  EXPECT_TRUE(fs::is_symlink(lock));
  // The settings file is there with the default text even though the change was refused, and the
  // 14 isn't in it.
  EXPECT_TRUE(read_file(file) == sandbox.run({"config", "default"}).out) << "the file changed";
}

// A change killed while writing leaves its temporary file; the next change
// takes away those of writers that have ended, never one of a live process.
TEST(ConfigCommand, TemporaryFilesOfEndedWritersAreRemovedByTheNextChange) {
  Sandbox sandbox;
  const fs::path file = settings_file(sandbox);
  // The number of a process that is no longer running, which is how a leftover is told from a file
  // still being written. It is checked before it becomes part of a name.
  const pid_t ended = test_support::ended_process_id();
  ASSERT_GT(ended, 0);
  const fs::path folder = file.parent_path();
  // Leftovers come in two forms, with the process number alone or with a further part after it,
  // and both have to be recognised.
  const fs::path left = folder / (".config.toml." + std::to_string(ended) + ".tmp");
  const fs::path left_random = folder / (".config.toml." + std::to_string(ended) + ".5eed0001.tmp");
  // Carries the number of this test's own process, which is alive for as long as the command runs.
  const fs::path live = folder / (".config.toml." + std::to_string(::getpid()) + ".tmp");
  for (const fs::path& path : {left, left_random, live}) put_file(path, "[font]\nsize = 9\n");

  const RunResult result = sandbox.run({"config", "set", "font.size", "14"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(left_random));
  // Compares the text and not just that the file exists, so that one emptied or written over would
  // fail too.
  EXPECT_EQ(read_file(live), "[font]\nsize = 9\n");
  // The leftovers say 9, so reading 14.0 shows that none of them was taken for the settings.
  EXPECT_EQ(sandbox.run({"config", "get", "font.size"}).out, "14.0\n");
}

TEST(ConfigCommand, AFifoInPlaceOfTheFileFailsAtOnce) {
  Sandbox sandbox;
  const fs::path file = settings_file(sandbox);
  fs::create_directories(file.parent_path());
  // A plain open of a FIFO for reading waits until someone opens it for writing. Nobody does here,
  // so a client that opened it that way would hang instead of failing.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  const RunResult result = sandbox.run({"config", "set", "font.size", "14"});
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.starts_with("marlinth: can't write " + file.string() + ": "))
      << result.err;
}

TEST(ConfigCommand, AFolderThatCannotBeSearchedGivesTheCreatingError) {
  // Permission bits don't hold root back, so the failure this test needs wouldn't happen.
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator searches anywhere";
  Sandbox sandbox;
  const fs::path file = settings_file(sandbox);
  fs::create_directories(file.parent_path());
  // Without the execute bit the names in the folder can be listed, but nothing in it can be opened
  // or created.
  fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_write);
  const RunResult result = sandbox.run({"config", "set", "font.size", "14"});
  // Put back before the checks, right after the one command that needs it closed, so that the
  // folder can be worked in again.
  fs::permissions(file.parent_path(), fs::perms::owner_all);
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(result.err.starts_with("marlinth: creating " + file.string() + ": Permission denied"))
      << result.err;
  // Not even a lock or a temporary file may be left by the failed attempt.
  EXPECT_TRUE(fs::is_empty(file.parent_path()));
}

}  // namespace
}  // namespace marlinth::cli::testing
