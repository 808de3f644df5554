/*
 * Pins the exact text, place and order of the problems that loading reports. The first tests cover
 * the two building blocks: turning a byte offset into a line and column, and turning a problem
 * into one line of text. Two tables then load small settings and policy files and compare every
 * reported line, and a last test mixes both kinds of file to check the order. Expected lines leave
 * out the file's path, which is added at run time because each case has its own scratch folder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/load/loader.hpp"
#include "config/load/problem.hpp"
#include "config/load_fixtures/load_helpers.hpp"
#include "config/load_fixtures/scratch.hpp"
#include "toml/parser.hpp"

namespace marlinth::config {
namespace {

using ::testing::ElementsAreArray;
using testing::load;
using testing::Scratch;

// The offset counts bytes from 0, while line and column count from 1.
struct OffsetCase {
  std::string_view text;
  size_t offset;
  uint64_t line;
  uint64_t column;
};

TEST(LoadProblems, LineAndColumnCountCharacters) {
  const OffsetCase cases[] = {
      {"abc", 0, 1, 1},          {"ab\ncd", 3, 2, 1}, {"ab\r\ncd", 3, 1, 4}, {"ab\r\ncd", 4, 2, 1},
      {"a\xc3\xa9\tb", 4, 1, 4},  // a, é (two bytes), a tab: b is the fourth character
      {"ab\ncd", 99, 2, 3},      {"", 5, 1, 1},
  };
  for (const OffsetCase& row : cases) {
    EXPECT_EQ(line_and_column(row.text, row.offset), (std::pair{row.line, row.column}))
        << row.text << " @" << row.offset;
  }
}

// The position is left out when a problem concerns the whole file. A byte that is not UTF-8 in the
// path is shown as the replacement character, whose UTF-8 form is EF BF BD, so the line can be
// printed as text.
TEST(LoadProblems, OneLineForm) {
  ConfigProblem located{std::pair<uint64_t, uint64_t>{12, 8}, "config.toml",
                        "there's no setting font.sise; did you mean font.size?", "font.sise",
                        Severity::Warning};
  EXPECT_EQ(to_string(located),
            "config.toml:12:8: warning: there's no setting font.sise; did you mean font.size?");
  ConfigProblem whole{std::nullopt, "dir/\xff.toml", "can't read it: a: \"b\"", std::nullopt,
                      Severity::Error};
  EXPECT_EQ(to_string(whole), "dir/\xef\xbf\xbd.toml: error: can't read it: a: \"b\"");
}

// The lines are compared in order and in number, so a case also fails when an extra problem is
// reported.
struct ProblemCase {
  std::string text;
  std::vector<std::string> lines;  // after "{file}"
};

// Takes the parser's own wording, so these tests do not break when it is rephrased. Only for text
// that fails to parse, since the error is taken without asking whether there is one.
std::string parse_message(std::string_view text) {
  return toml::parse(text).error().message();
}

// A header nesting `depth` tables: "[a.a.a]" for 3.
std::string deep_header(size_t depth) {
  // The n-th table name stands at column 2n. The first one over the limit is number kMaxDepth + 1,
  // at column 2 + kMaxDepth * 2, which is the column expected in the table below. A depth of 0
  // gives the same header as 1.
  std::string header = "[a";
  for (size_t i = 1; i < depth; ++i) header += ".a";
  return header + "]\n";
}

// Every message of the settings files, with where it points.
TEST(LoadProblems, SettingsFileMessages) {
  // An unknown setting is reported at its key and a wrong value at the value: in size = "big" that
  // is column 8. Columns count characters, so in the row with é the value "x" is at 26, though it
  // is the 27th byte. A file that does not parse has no usable part, hence "keeping the last good
  // config". The last two rows lie on either side of the depth limit: a header of exactly
  // kMaxDepth tables parses and only warns about the unknown a.a.
  const ProblemCase cases[] = {
      {"font = 3\n", {":1:1: warning: font is a section; put its settings under [font]"}},
      {"zzzzzzzzzz = 1\n", {":1:1: warning: there's no setting zzzzzzzzzz"}},
      {"[fonts]\nsize = 14\n",
       {":2:1: warning: there's no setting fonts.size; did you mean font.size?"}},
      {"[font]\nsize = \"big\"\n",
       {":2:8: error: font.size must be a number from 6 to 72, not \"big\"; using the default, "
        "13.0"}},
      {"[mouse]\nwheel_lines = 0\n",
       {":2:15: error: mouse.wheel_lines must be from 1 to 20, not 0; using the default, 3"}},
      {"font = { \"\xc3\xa9\" = 1, size = \"x\" }\n",
       {":1:10: warning: there's no setting font.\xc3\xa9",
        ":1:26: error: font.size must be a number from 6 to 72, not \"x\"; using the default, "
        "13.0"}},
      {"[font.family]\n",
       {":1:7: error: font.family must be a list of strings, like [\"a\", \"b\"]"}},
      {"hosts = 3\n", {": error: hosts must be [[hosts]] tables, each a host"}},
      {"snippets = { name = \"x\" }\n",
       {": error: snippets must be [[snippets]] tables, each a snippet"}},
      {"[[snippets]]\nname = \"\"\n", {":1:1: error: snippet 1: needs a name; leaving it out"}},
      // Every list of the settings is read as one, with its entries' word.
      {"profiles = 1\n", {": error: profiles must be [[profiles]] tables, each a profile"}},
      {"workspaces = 1\n", {": error: workspaces must be [[workspaces]] tables, each a workspace"}},
      {"mcp_servers = 1\n",
       {": error: mcp_servers must be [[mcp_servers]] tables, each a MCP server"}},
      {"ai_models = 1\n", {": error: ai_models must be [[ai_models]] tables, each a AI model"}},
      {"triggers = 1\n", {": error: triggers must be [[triggers]] tables, each a trigger"}},
      {"shells = 1\n", {": error: shells must be [[shells]] tables, each a shell"}},
      {"[[triggers]]\nname = \"t\"\npattern = \"(\"\nnotify = true\n",
       {":1:1: error: trigger \"t\": pattern \"(\" isn't valid: missing ): (; leaving it out"}},
      {"[[shells]]\nid = \"\"\n",
       {":1:1: error: shell \"\": needs an id or a name; leaving it out"}},
      {"[[hosts]]\nname = 5\n",
       {":1:1: error: host 1: invalid type: integer `5`, expected a string; leaving it out"}},
      {"include = 3\n",
       {":1:11: error: include must be a list of file names, like [\"colors.toml\"]"}},
      {"[font]\nsize = = 1\n",
       {":2:8: error: " + parse_message("[font]\nsize = = 1\n") +
        "; keeping the last good config"}},
      // Deeper than any reader could walk: refused where it gets too deep.
      {deep_header(200'000),
       {":1:" + std::to_string(2 + toml::kMaxDepth * 2) +
        ": error: " + parse_message(deep_header(200'000)) + "; keeping the last good config"}},
      {deep_header(toml::kMaxDepth), {":1:4: warning: there's no setting a.a"}},
  };
  for (const ProblemCase& row : cases) {
    Scratch scratch;
    const auto path = scratch.write("config.toml", row.text);
    std::vector<std::string> expected;
    for (const std::string& line : row.lines) expected.push_back(path.string() + line);
    EXPECT_THAT(testing::problem_lines(load(path)), ElementsAreArray(expected)) << row.text;
  }
}

// Every message of the policy files, with where it points.
TEST(LoadProblems, PolicyFileMessages) {
  // Here an unknown setting in a section is reported at its value, not its key as in the settings
  // files: in bogus = 1 the 1 is at column 9. A wrong value is locked at the default instead of
  // being passed over.
  const ProblemCase cases[] = {
      {"x = 1\n", {": error: there's no setting x"}},
      {"[ai]\nbogus = 1\n", {":2:9: warning: there's no setting ai.bogus"}},
      {"[ai]\nenabled = 3\n",
       {":2:11: error: ai.enabled must be true or false, not 3; locking it at false"}},
      {"[ai.sub]\nx = 1\n", {":1:5: error: ai.sub must be a value"}},
      {"[ai\n", {":1:4: error: " + parse_message("[ai\n")}},
  };
  for (const ProblemCase& row : cases) {
    Scratch scratch;
    const auto policy = scratch.write("policy.toml", row.text);
    std::vector<std::string> expected;
    for (const std::string& line : row.lines) expected.push_back(policy.string() + line);
    // The file config.toml is never written in this folder. Since the expected lines are all about
    // the policy, this also shows that missing settings are not a problem.
    const LoadedConfig loaded =
        load(scratch.path("config.toml"), nullptr, PolicySource::given({policy}));
    EXPECT_THAT(testing::problem_lines(loaded), ElementsAreArray(expected)) << row.text;
  }
}

// An included file's problems appear where the include stands, between those of the keys before
// and after it, and the policy's come last.
TEST(LoadProblems, ProblemsComeInTheOrderFound) {
  Scratch scratch;
  scratch.write("inc.toml", "nope = 1\n");
  const auto main = scratch.write("config.toml", "first = 1\ninclude = [\"inc.toml\"]\nlast = 2\n");
  const auto policy = scratch.write("policy.toml", "p = 1\n");
  const LoadedConfig loaded = load(main, nullptr, PolicySource::given({policy}));
  std::vector<std::string> keys;
  // A problem without a key becomes an empty string and is not skipped, so an unexpected one still
  // makes the comparison fail.
  for (const ConfigProblem& problem : loaded.problems) keys.push_back(problem.key.value_or(""));
  EXPECT_EQ(keys, (std::vector<std::string>{"first", "nope", "last", "p"}));
}

}  // namespace
}  // namespace marlinth::config
