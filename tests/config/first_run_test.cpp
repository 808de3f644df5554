// The files a first run leaves: the commented default file written only where
// nothing is, the schema file kept current beside it, and the generated texts
// they hold.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "config/catalog/catalog.hpp"
#include "config/first_run/ensure_files.hpp"
#include "config/first_run/generated_texts.hpp"
#include "config/schema/schema_file.hpp"
#include "support/text_files.hpp"
#include "toml/parser.hpp"

namespace marlinth::config {
namespace {

namespace fs = std::filesystem;
using test_support::put_file;
using test_support::read_file;
using TempDir = test_support::TempFolder;

// stat follows links, so this is the time of the file a link points to. The struct starts zeroed,
// so a failed call returns time zero along with the recorded failure.
struct timespec mtime_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mtim;
}

// Both fields count: two writes can fall within the same second and differ just in the
// nanoseconds.
bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Builds the schema once, on first use, and shares it between the tests. The schema test compares
// it with a fresh build, so output that varies from call to call is noticed.
const std::string& schema_text() {
  static const std::string text = schema_json(catalog());
  return text;
}

// Three calls on the same paths: the first creates the folder and both files, the second writes
// nothing, the third repairs the schema. The returned flag speaks for the settings file alone, so
// the third call gives false although it rewrites the schema.
TEST(EnsureConfigFiles, FirstCallWritesBothThenNothingChangesAndAHandEditIsUndone) {
  TempDir dir;
  const fs::path config = dir.path() / "marlinth" / "config.toml";
  const fs::path schema = dir.path() / "marlinth" / "config.schema.json";

  auto created = ensure_config_files(config, schema_text());
  ASSERT_TRUE(created.has_value()) << created.error().chain();
  EXPECT_TRUE(*created);
  EXPECT_EQ(read_file(config), config_template(Platform::Linux));
  EXPECT_EQ(read_file(schema), schema_text());

  // Equal content wouldn't reveal a file rewritten with the same bytes, so the modification times
  // are compared as well.
  const auto config_time = mtime_of(config);
  const auto schema_time = mtime_of(schema);
  created = ensure_config_files(config, schema_text());
  ASSERT_TRUE(created.has_value());
  EXPECT_FALSE(*created);
  EXPECT_TRUE(same_time(mtime_of(config), config_time));
  EXPECT_TRUE(same_time(mtime_of(schema), schema_time));

  put_file(schema, "{}\n");
  created = ensure_config_files(config, schema_text());
  ASSERT_TRUE(created.has_value());
  EXPECT_FALSE(*created);
  EXPECT_EQ(read_file(schema), schema_text());
}

// The content differs from the template, so both a replacement and an addition would show, and the
// time shows a rewrite with the same bytes.
TEST(EnsureConfigFiles, AnExistingSettingsFileIsNeverTouched) {
  TempDir dir;
  const fs::path config = dir.path() / "config.toml";
  put_file(config, "[font]\nsize = 20\n");
  const auto before = mtime_of(config);
  auto created = ensure_config_files(config, schema_text());
  ASSERT_TRUE(created.has_value());
  EXPECT_FALSE(*created);
  EXPECT_EQ(read_file(config), "[font]\nsize = 20\n");
  EXPECT_TRUE(same_time(mtime_of(config), before));
}

// The link points nowhere, so a test that follows links would take the name as free. Finding it
// counts as a file being there: the call succeeds with false and doesn't create the link's target.
TEST(EnsureConfigFiles, ALinkThereIsNeitherReplacedNorFollowed) {
  TempDir dir;
  const fs::path config = dir.path() / "config.toml";
  fs::create_symlink(dir.path() / "nowhere.toml", config);
  auto created = ensure_config_files(config, schema_text());
  ASSERT_TRUE(created.has_value());
  EXPECT_FALSE(*created);
  EXPECT_TRUE(fs::is_symlink(config));
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere.toml"));
}

TEST(EnsureConfigFiles, AFolderThatCannotBeSearchedFailsAndWritesNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "the administrator searches anywhere";
  TempDir dir;
  const fs::path folder = dir.path() / "locked";
  fs::create_directory(folder);
  // Without the execute bit, names inside the folder can't be looked up. Whether a settings file
  // exists is then unknown, and that must be an error, not be taken as a missing file.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_write);
  const auto created = ensure_config_files(folder / "config.toml", schema_text());
  // Restored before the assertions, since an early return would leave the folder locked and
  // is_empty needs to read it.
  fs::permissions(folder, fs::perms::owner_all);
  ASSERT_FALSE(created.has_value());
  EXPECT_NE(created.error().chain().find("Permission denied"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(folder));
}

// A name without a folder part is resolved in the current folder, and both files are written
// there. The second half puts a folder at the schema's name: the call still succeeds and leaves
// that folder in place.
TEST(EnsureConfigFiles, ABareFileNameGetsNoSchemaAndSomethingElseAtTheSchemaNameStays) {
  TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  auto created = ensure_config_files("config.toml", schema_text());
  // The current folder belongs to the whole process, so it is restored before an assertion can
  // return and before the temporary folder goes away.
  fs::current_path(before);
  ASSERT_TRUE(created.has_value());
  EXPECT_TRUE(*created);
  EXPECT_TRUE(fs::exists(dir.path() / "config.toml"));
  EXPECT_TRUE(fs::exists(dir.path() / "config.schema.json"));

  TempDir other;
  fs::create_directory(other.path() / "config.schema.json");
  created = ensure_config_files(other.path() / "config.toml", schema_text());
  ASSERT_TRUE(created.has_value());
  EXPECT_TRUE(fs::is_directory(other.path() / "config.schema.json"));
}

// Since the settings are comments, the parsed template must yield no value for them. An
// uncommented one would turn a default into a user's choice.
TEST(ConfigTemplate, NamesTheSchemaParsesAndHoldsEverySettingCommentedOut) {
  const std::string text = config_template(Platform::Linux);
  EXPECT_TRUE(text.starts_with("#:schema ./config.schema.json\n#\n# Marlinth configuration\n"));
  const auto document = toml::parse(text);
  ASSERT_TRUE(document.has_value()) << document.error().message();
  EXPECT_NE(text.find("\n[font]\n"), std::string::npos);
  EXPECT_NE(text.find("\n# size = 13.0\n"), std::string::npos);
  EXPECT_NE(text.find("\n# [[snippets]]\n"), std::string::npos);
  for (const SettingEntry& entry : catalog().entries) {
    // Hidden settings and those of other platforms are left out of the check.
    if (entry.hidden || !entry.on_platform(Platform::Linux)) continue;
    EXPECT_FALSE(get_setting(*document, entry.key).has_value()) << entry.key;
  }
  // The generated comments wrap; the list examples after them are written as
  // they stand.
  for (std::string_view rest = std::string_view(text).substr(0, text.find("\n# Profiles: "));
       !rest.empty();) {
    const size_t end = rest.find('\n');
    // The examined part is cut just before the line break that precedes the profiles heading. An
    // empty line must therefore stand above that heading, or the last line here would have no end.
    ASSERT_NE(end, std::string_view::npos);
    const std::string_view line = rest.substr(0, end);
    // Needs a second blank after the one that follows the hash. A comment made of one long word
    // can't be wrapped, so it may exceed the width.
    if (line.starts_with("# ") && line.find(' ', 2) != std::string_view::npos) {
      EXPECT_LE(line.size(), 88u) << line;
    }
    rest.remove_prefix(end + 1);
  }
}

// The widths here fit a limit of 88. In the first call 2 + 50 + 1 + 40 is 93, so the second word
// moves down, and the double blank before `c` shrinks to one. In the indented call 4 + 80 + 3 is
// 87 and fits, while ` cc` would make 90, so it moves to a line indented two further.
TEST(WriteComment, WrapsAtWordsAndIndentsChoiceLines) {
  std::string out;
  write_comment(out, std::string(50, 'a') + " " + std::string(40, 'b') + "  c", "");
  EXPECT_EQ(out, "# " + std::string(50, 'a') + "\n# " + std::string(40, 'b') + " c\n");
  out.clear();
  write_comment(out, std::string(80, 'a') + " bb cc", "  ");
  EXPECT_EQ(out, "#   " + std::string(80, 'a') + " bb\n#     cc\n");
  out.clear();
  // Text made of blanks alone, including the wide U+3000, writes nothing, not even an empty
  // comment line.
  write_comment(out, " \t\u3000 ", "");
  EXPECT_EQ(out, "");
  // A word longer than the width stays whole. write_comment appends to `out`, which the check
  // above has just shown to be empty.
  write_comment(out, std::string(100, 'x'), "");
  EXPECT_EQ(out, "# " + std::string(100, 'x') + "\n");
}

TEST(ConfigDocs, ShowsPlatformDefaultsRangesAndChoices) {
  const std::string docs = config_docs();
  EXPECT_TRUE(docs.starts_with("# Configuration reference\n\nGenerated from"));
  EXPECT_NE(docs.find("\n## `[font]`\n"), std::string::npos);
  EXPECT_NE(docs.find("\n### `font.size`: "), std::string::npos);
  const size_t family = docs.find("\n### `font.family`: ");
  ASSERT_NE(family, std::string::npos);
  // Searching from the heading's position gives the first default line after it, so the defaults
  // of earlier settings can't satisfy the checks.
  const size_t default_line = docs.find("- Default: ", family);
  const std::string line = docs.substr(default_line, docs.find('\n', default_line) - default_line);
  EXPECT_NE(line.find(" on macOS, "), std::string::npos) << line;
  EXPECT_NE(line.find(" on Linux"), std::string::npos) << line;
  EXPECT_NE(docs.find("- Type: one of\n  - `\""), std::string::npos);
  EXPECT_NE(docs.find("- Settings window: "), std::string::npos);
}

// A default that differs by platform can't be right in one shared schema, so it is dropped for
// `family` and `copy`, while `size` keeps its 13.0.
TEST(SchemaJson, DropsTheDefaultsThatDifferByPlatformAndThoseOfSections) {
  const std::string text = schema_text();
  ASSERT_TRUE(text.ends_with("}\n"));
  EXPECT_EQ(text, schema_json(catalog()));
  const auto schema = nlohmann::json::parse(text);
  EXPECT_EQ(schema["properties"]["font"]["properties"]["size"]["default"], 13.0);
  EXPECT_FALSE(schema["properties"]["font"]["properties"]["family"].contains("default"));
  EXPECT_FALSE(schema["properties"]["keys"]["properties"]["copy"].contains("default"));
  for (const auto& [name, member] : schema["properties"].items()) {
    if (member.is_object()) {
      EXPECT_FALSE(member.contains("default")) << name;
    }
  }
  EXPECT_EQ(text.find("\"$ref\""), std::string::npos);
  EXPECT_NE(text.find("\n  \"$schema\": "), std::string::npos);
  // Searches the text because the parsed check above can't tell 13 from 13.0: the JSON library
  // compares numbers by value.
  EXPECT_NE(text.find("\"default\": 13.0"), std::string::npos);
}

}  // namespace
}  // namespace marlinth::config
