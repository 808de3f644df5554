// Writing values built in code: the chosen text forms, the layout for people,
// and a cross-check that an independent reader (Python's tomllib) reads back
// exactly what was written.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "toml/layout.hpp"
#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace marlinth::toml {
namespace {

// The cases trace how a form is chosen. Plain text gets double quotes; text with double quotes or
// backslashes moves to single quotes, which need no escapes; text with both kinds of quote moves
// to a triple-quoted form, whichever delimiter the text does not contain as a run. Control
// characters rule out the literal forms, because those cannot hold escapes.
TEST(TomlWriter, StringFormFollowsTheText) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"say \"hi\"", R"('say "hi"')"},
      {"C:\\path", R"('C:\path')"},
      {"it's \"both\"", R"("""it's "both"""")"},
      {"one\ntwo", "\"\"\"\none\ntwo\"\"\""},
      {"tab\there", R"("tab\there")"},
      {"bell\x07 and \x7f", R"("bell\u0007 and \u007F")"},
      {"ctrl\x01\nnext", "\"\"\"\nctrl\\u0001\nnext\"\"\""},
      {"it's \"\"\" and \\", R"('''it's """ and \''')"},
      {"''' and \"", R"("""''' and """")"},
      {"run \"\"\"\" ' \x01", "\"run \\\"\\\"\\\"\\\" ' \\u0001\""},
      {"run \"\"\"\" '\n\x01", "\"\"\"\nrun \"\"\\\"\" '\n\\u0001\"\"\""},
      {"ünïcödé ✓", R"("ünïcödé ✓")"},
  };
  // A line feed in the text gives a triple-quoted string with an extra line break after the
  // opening quotes, which TOML readers drop. In a long run of quotes the third one is escaped, so
  // four become ""\"" and no three in a row can close the string early.
  for (const Case& c : cases) EXPECT_EQ(format_string(c.text), c.written) << c.text;
}

// Differs from format_string when the text has a line feed: the result must stay on one line, so
// the break becomes \n inside double quotes, and other quotes and backslashes then need escapes as
// well. Without a line feed the choices match those above.
TEST(TomlWriter, OneLineStringEscapesLineFeeds) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain", R"("plain")"},
      {"say \"hi\"", R"('say "hi"')"},
      {"it's \"both\"", R"("""it's "both"""")"},
      {"one\ntwo", R"("one\ntwo")"},
      {"ctrl\x01\nnext \"q\"", R"("ctrl\u0001\nnext \"q\"")"},
      {"''' and \\\n", R"("''' and \\\n")"},
  };
  for (const Case& c : cases) {
    const std::string written = format_one_line_string(c.text);
    EXPECT_EQ(written, c.written) << c.text;
    // Placing the result after "k = " and parsing it proves that the written form is a complete
    // value and gives back the same text, not just that it looks as expected.
    auto document = parse("k = " + written);
    ASSERT_TRUE(document) << written;
    EXPECT_EQ(*document->root.get("k")->as_value()->as_string(), c.text);
  }
}

// Bare keys may hold ASCII letters, digits, underscores and hyphens. A dot has to be quoted or it
// would split the key into a path, and an empty name or ü needs quotes too. TOML has no
// triple-quoted keys, so it's "x" falls back to escapes here, while as a value it would not.
TEST(TomlWriter, KeyIsBareOnlyWhenItCanBe) {
  struct Case {
    std::string name;
    std::string written;
  } cases[] = {
      {"font_size-2", "font_size-2"},
      {"LC_ALL", "LC_ALL"},
      {"a.b", R"("a.b")"},
      {"", R"("")"},
      {"say \"x\"", R"('say "x"')"},
      {"it's \"x\"", R"("it's \"x\"")"},
      {"ctrl\x01", R"("ctrl\u0001")"},
      // A line feed can only be written escaped, whatever else the key holds.
      {"line\nfeed \"q\"", R"("line\nfeed \"q\"")"},
      {"ü", R"("ü")"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_key(c.name), c.written) << c.name;
}

// Whole numbers get ".0", since without it they would read back as integers. The float 0.9f is
// widened to double first, so the digits are the shortest ones that give that double, not 0.9. The
// sign survives on zero and on nan, although neither shows it in a plain comparison.
TEST(TomlWriter, FloatFormNeverUsesAnExponent) {
  struct Case {
    double number;
    std::string written;
  } cases[] = {
      {13.0, "13.0"},
      {static_cast<double>(0.9f), "0.8999999761581421"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "-nan"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {1e20, "100000000000000000000.0"},
      {1e-7, "0.0000001"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_float(c.number), c.written) << c.written;
}

// The array takes its items in the order given, so the expected texts can rely on it.
Value strings(std::initializer_list<const char*> texts) {
  Array array;
  for (const char* text : texts) array.values.push_back(Value::string(text));
  return Value::array(std::move(array));
}

TEST(TomlWriter, LayoutForPeopleTurnsRecordsIntoTables) {
  // The document is built purely from inline tables and arrays, with no headers. The layout has to
  // turn inline tables into [name] sections and arrays of them into [[name]] sections.
  Document document;
  Table& root = document.root;
  root.set("include", strings({"a.toml", "b.toml"}));
  InlineTable appearance;
  appearance.set("theme", Value::string("auto"));
  appearance.set("size", Value::floating(13.0));
  appearance.set("fonts", strings({"Menlo"}));
  root.set("appearance", Value::inline_table(std::move(appearance)));
  InlineTable nested;
  nested.set("x", Value::integer(1));
  InlineTable terminal;
  terminal.set("nested", Value::inline_table(std::move(nested)));
  // This is set after nested on purpose for the check: the expected text has skip before
  // [terminal.nested]. Written after that header it would belong to the nested table, so plain
  // values must come before subtables.
  terminal.set("skip", Value::array());
  root.set("terminal", Value::inline_table(std::move(terminal)));
  InlineTable env;
  env.set("A", Value::string("1"));
  // The dot is part of the name, so the written key must be quoted; bare, it would read back as a
  // table a with an entry b.
  env.set("a.b", Value::string("2"));
  InlineTable shell;
  shell.set("name", Value::string("bash"));
  shell.set("env", Value::inline_table(std::move(env)));
  // The same order rule inside an array of tables: hide follows env in the record but has to be
  // written ahead of [shells.env].
  shell.set("hide", Value::boolean(false));
  InlineTable workspace;
  workspace.set("name", Value::string("w"));
  workspace.set("tabs", Value::array());
  Array shells;
  shells.values.push_back(Value::inline_table(std::move(shell)));
  root.set("shells", Value::array(std::move(shells)));
  Array workspaces;
  workspaces.values.push_back(Value::inline_table(std::move(workspace)));
  root.set("workspaces", Value::array(std::move(workspaces)));

  // The layout changes the document in place and must run before to_string. In the result the
  // two-item include array is spread over lines with a trailing comma, while the one-item fonts
  // array and the empty arrays stay on one line. Sections are set apart by a blank line.
  lay_out_for_people(document);
  EXPECT_EQ(to_string(document),
            "include = [\n    \"a.toml\",\n    \"b.toml\",\n]\n"
            "\n[appearance]\ntheme = \"auto\"\nsize = 13.0\nfonts = [\"Menlo\"]\n"
            "\n[terminal]\nskip = []\n"
            "\n[terminal.nested]\nx = 1\n"
            "\n[[shells]]\nname = \"bash\"\nhide = false\n"
            "\n[shells.env]\nA = \"1\"\n\"a.b\" = \"2\"\n"
            "\n[[workspaces]]\nname = \"w\"\ntabs = []\n");
}

TEST(TomlWriter, WithoutLeadingPlainValuesTheTextStartsWithAHeader) {
  // The blank line that separates sections is left out when nothing precedes the first header. An
  // empty record still gets its header, otherwise the key would be lost on reading back.
  Document document;
  InlineTable empty;
  document.root.set("env", Value::inline_table(std::move(empty)));
  lay_out_for_people(document);
  EXPECT_EQ(to_string(document), "[env]\n");
}

TEST(TomlWriter, ValueTextHasNoOuterDecoration) {
  // The blanks around the value are dropped, but the spacing inside, such as the two blanks after
  // the comma, stays as written.
  auto value = parse_value("  [1,  { a = 'x' } ]  ");
  ASSERT_TRUE(value);
  EXPECT_EQ(to_string(*value), "[1,  { a = 'x' } ]");
  InlineTable table;
  table.set("a", Value::integer(1));
  // The input has a blank between date and time and no seconds. Written from a parsed date-time
  // rather than from source text, it comes out in the full form with T and :00.
  table.set("b", Value::date_time(*parse_date_time("1979-05-27 07:32")));
  EXPECT_EQ(to_string(Value::inline_table(std::move(table))), "{ a = 1, b = 1979-05-27T07:32:00 }");
  EXPECT_EQ(to_string(Value::inline_table()), "{}");
}

TEST(TomlWriter, InvalidUtf8IsNotRepresentable) {
  // The same table is checked twice, so the second result can be blamed on the added entry alone.
  // The byte 0xFF cannot occur in UTF-8, and TOML text has to be UTF-8.
  Table table;
  table.set("ok", Value::string("fine"));
  EXPECT_TRUE(check_representable(table));
  table.set("bad", Value::string("\xff"));
  auto status = check_representable(table);
  ASSERT_FALSE(status);
  EXPECT_TRUE(status.error().is(TomlError::NotRepresentable));
}

// Runs Python's tomllib over `text`; floats come back as their repr so
// inf and nan survive JSON.
nlohmann::json read_with_tomllib(const std::string& text) {
  // A writable array rather than a string literal, because mkostemp replaces the six X characters
  // in place; the name is then used for the command and for unlink.
  char path[] = "/tmp/marlinth-toml-XXXXXX";
  int fd = mkostemp(path, O_CLOEXEC);
  // The checks in this helper are EXPECT forms, since the ASSERT forms return without a value and
  // so need a function returning void.
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  // Bounded wait: a hung interpreter fails the test instead of stalling it.
  std::string command = std::string("timeout 120 python3 -c '") +
                        "import tomllib,sys,json\n"
                        "def conv(v):\n"
                        "  if isinstance(v, dict): return {k: conv(x) for k, x in v.items()}\n"
                        "  if isinstance(v, list): return [conv(x) for x in v]\n"
                        "  if isinstance(v, float): return {\"float\": repr(v)}\n"
                        "  return v\n"
                        "print(json.dumps(conv(tomllib.load(open(sys.argv[1], \"rb\")))))\n"
                        "' " +
                        path;
  std::string output;
  // popen passes the command to a shell. The Python source is wrapped in single quotes and uses
  // just double quotes itself; an apostrophe added to it would end the argument early.
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  char buffer[4096];
  size_t got;
  while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // pclose waits for the interpreter and gives its exit status. A pipe that failed to open counts
  // as -1, so it too fails the check below.
  int status = pipe ? pclose(pipe) : -1;
  // Removal has to wait until pclose has returned, because Python opens the file by its path.
  unlink(path);
  EXPECT_EQ(status, 0) << "tomllib refused:\n" << text;
  // On failure a null value is returned instead of parsing partial output, which could throw. The
  // caller's is_object check stops the test in that case.
  return status == 0 ? nlohmann::json::parse(output) : nlohmann::json();
}

TEST(TomlWriter, TomllibReadsBackWhatWasWritten) {
  // Several texts aim at rules that silently change a string. A line feed right after opening
  // triple quotes is dropped, a backslash at a line end joins lines in a triple-double-quoted
  // string, and a raw carriage return with line feed may be normalised to a line feed. Texts that
  // end in quotes test the join with the closing delimiter.
  const std::vector<std::string> texts = {"plain",
                                          "",
                                          "say \"hi\"",
                                          "C:\\path",
                                          "it's \"both\"",
                                          "one\ntwo",
                                          "\nleading",
                                          "tab\there",
                                          "bell\x07\x7f",
                                          "ctrl\x01\nnext",
                                          "it's \"\"\" and \\",
                                          "''' and \"",
                                          "run \"\"\"\" ' \x01",
                                          "run \"\"\"\"\" '\n\x01",
                                          "ends with \"",
                                          "ends with \"\"",
                                          "\"",
                                          "\"\"\"\"",
                                          "a\\\nb 'q' \"\"\"",
                                          "\r\n",
                                          "ünïcödé ✓",
                                          "'''\n",
                                          "x'''\"\n\\",
                                          "back\\slash\nends ''",
                                          "C:\\dir\nwith \"\"\" quotes'"};
  const std::vector<std::string> keys = {
      "bare",     "a.b", "with space", "say \"x\"",  "it's \"x\"", "line\nfeed \"q\"",
      "ctrl\x01", "",    "ü",          "back\\slash"};
  // 1e300 and 5e-324 are written without an exponent, which makes hundreds of digits that still
  // have to read back to the same double. Adding NaN would fail the equality check below, as NaN
  // is unequal to itself.
  const std::vector<double> floats = {0.8999999761581421,
                                      13.0,
                                      1e300,
                                      5e-324,
                                      -0.0,
                                      1e-7,
                                      123.456,
                                      std::numeric_limits<double>::infinity()};
  Document document;
  Array text_array;
  for (const std::string& text : texts) text_array.values.push_back(Value::string(text));
  document.root.set("texts", Value::array(std::move(text_array)));
  InlineTable by_key;
  // The index is stored as the value, so two keys swapped or merged on the way show up as a wrong
  // number.
  for (size_t i = 0; i < keys.size(); ++i)
    by_key.set(keys[i], Value::integer(static_cast<int64_t>(i)));
  Table keyed;
  for (size_t i = 0; i < keys.size(); ++i) keyed.set(keys[i], Value::string(keys[i]));
  Array float_array;
  for (double f : floats) float_array.values.push_back(Value::floating(f));
  document.root.set("floats", Value::array(std::move(float_array)));
  Array ints;
  // The two ends of the 64-bit range, to show that neither is rounded or rejected on the way
  // through text and JSON.
  ints.values = {Value::integer(INT64_MIN), Value::integer(INT64_MAX), Value::integer(0)};
  document.root.set("ints", Value::array(std::move(ints)));
  document.root.set("inline", Value::inline_table(std::move(by_key)));
  // The same keys go in as a Table here and as an InlineTable above, so both routes through the
  // layout are checked.
  document.root.insert(Key("keyed"), std::move(keyed));
  lay_out_for_people(document);
  std::string text = to_string(document);

  nlohmann::json read = read_with_tomllib(text);
  ASSERT_TRUE(read.is_object());
  // The size is asserted before indexing, because operator[] on a non-const JSON array fills
  // missing places with null instead of failing.
  ASSERT_EQ(read["texts"].size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(read["texts"][i], texts[i]) << i;
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(read["inline"][keys[i]], i) << keys[i];
    EXPECT_EQ(read["keyed"][keys[i]], keys[i]);
  }
  ASSERT_EQ(read["floats"].size(), floats.size());
  for (size_t i = 0; i < floats.size(); ++i) {
    // Floats arrive as an object holding Python's repr, which has enough digits to restore the
    // exact double; strtod also understands "inf".
    double back = std::strtod(read["floats"][i]["float"].get<std::string>().c_str(), nullptr);
    // Compared separately because -0.0 == 0.0, so the equality check alone would let a lost sign
    // pass.
    EXPECT_EQ(std::signbit(back), std::signbit(floats[i]));
    EXPECT_EQ(back, floats[i]) << format_float(floats[i]);
  }
  EXPECT_EQ(read["ints"], nlohmann::json::array({INT64_MIN, INT64_MAX, 0}));
  // Our own reader agrees with itself on the same text.
  auto again = parse(text);
  ASSERT_TRUE(again);
  // Parsing and writing again has to give the same bytes, so the layout chosen above survives a
  // round trip through the document tree.
  EXPECT_EQ(to_string(*again), text);
}

}  // namespace
}  // namespace marlinth::toml
