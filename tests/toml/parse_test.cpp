// What the parser hands its readers: item kinds, written forms, spans, table
// kinds, and failures with their position and display.
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace marlinth::toml {
namespace {

std::string_view spanned(std::string_view text, std::optional<Span> span) {
  if (!span) return "<none>";
  return text.substr(span->begin, span->end - span->begin);
}

TEST(TomlParse, ItemsKeepKindWrittenFormAndSpan) {
  // The spellings checked below leave out what surrounds an item: the comment after 'x' is not in
  // its span, and [tab] and [[arr]] are covered by their header alone.
  const std::string text =
      "hex = 0x1F\nexp = 1e3\n'lit key' = 'x'  # c\nwhen = 1979-05-27 07:32:00Z\n"
      "list = [ 1, 2 ]\npoint = { x = 1 }\n[tab]\n[[arr]]\n";
  auto document = parse(text);
  ASSERT_TRUE(document);
  const Table& root = document->root;
  struct Case {
    const char* key;
    ItemKind kind;
    const char* spelled;
  } cases[] = {
      {"hex", ItemKind::Integer, "0x1F"},    {"exp", ItemKind::Float, "1e3"},
      {"lit key", ItemKind::String, "'x'"},  {"when", ItemKind::DateTime, "1979-05-27 07:32:00Z"},
      {"list", ItemKind::Array, "[ 1, 2 ]"}, {"point", ItemKind::InlineTable, "{ x = 1 }"},
      {"tab", ItemKind::Table, "[tab]"},     {"arr", ItemKind::ArrayOfTables, "[[arr]]"},
  };
  for (const Case& c : cases) {
    const Item* item = root.get(c.key);
    ASSERT_NE(item, nullptr) << c.key;
    EXPECT_EQ(item->kind(), c.kind) << c.key;
    EXPECT_EQ(spanned(text, item->span()), c.spelled) << c.key;
  }
  // The number and its spelling are kept side by side: 0x1F reads as 31, while repr still gives
  // the hex form, so writing the document back need not change it.
  EXPECT_EQ(*root.get("hex")->as_value()->as_integer(), 31);
  EXPECT_EQ(*root.get("hex")->as_value()->repr(), "0x1F");
  // entry() is used here rather than get() because it also gives the key, with its quoting style
  // and its own span. That span includes the quotes, though the lookup name is the bare lit key.
  const Entry* literal = root.entry("lit key");
  EXPECT_EQ(literal->key.style(), KeyStyle::Literal);
  EXPECT_EQ(spanned(text, literal->key.span), "'lit key'");
  // The suffix holds what follows the value on its line, from the two blanks through the comment
  // and without the line feed.
  EXPECT_EQ(*literal->item.as_value()->decor().suffix, "  # c");
  // Keys come in document order.
  std::vector<std::string> names;
  for (const Entry& entry : root.entries()) names.push_back(entry.key.name);
  EXPECT_EQ(names, (std::vector<std::string>{"hex", "exp", "lit key", "when", "list", "point",
                                             "tab", "arr"}));
}

TEST(TomlParse, TablesKnowHowTheyWereMade) {
  // One text yields three kinds: a comes from the dotted key a.b, c exists just because [c.d]
  // names it on the way to d, and d and e have headers of their own. f shows that a dotted key
  // below a header still makes a Dotted table.
  auto document = parse("a.b = 1\n[c.d]\n[e]\nf.g = 2\n");
  ASSERT_TRUE(document);
  const Table& root = document->root;
  EXPECT_EQ(root.get("a")->as_table()->kind, TableKind::Dotted);
  EXPECT_EQ(root.get("c")->as_table()->kind, TableKind::Implicit);
  EXPECT_EQ(root.get("c")->as_table()->get("d")->as_table()->kind, TableKind::Header);
  const Table& e = *root.get("e")->as_table();
  EXPECT_EQ(e.kind, TableKind::Header);
  EXPECT_EQ(e.get("f")->as_table()->kind, TableKind::Dotted);
  // An Implicit table has no header line of its own, so there is no span to point at.
  EXPECT_FALSE(root.get("c")->as_table()->header_span.has_value());
}

TEST(TomlParse, DateTimeReachesRecordReadersAsAOneEntryTable) {
  auto value = parse_value("1979-05-27T07:32:00.5-07:00");
  ASSERT_TRUE(value);
  // The date-time is wrapped as a table whose single key is kDateTimeKey and whose value is the
  // text, with the half second and the -07:00 offset intact. A value of another type gives an
  // empty table, as the integer below shows.
  InlineTable table = date_time_as_table(*value);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(*table.get(kDateTimeKey)->as_string(), "1979-05-27T07:32:00.5-07:00");
  EXPECT_TRUE(date_time_as_table(Value::integer(1)).empty());
}

TEST(TomlParse, FailuresCarryTheirPosition) {
  struct Case {
    const char* text;
    TomlError kind;
    // Lines and columns count from 1, and columns count characters, not bytes. In the control
    // character case the quote is column 5, the two-byte ü is column 6 and the control byte is
    // column 7; counting bytes would give 8.
    size_t line;
    size_t column;
  } cases[] = {
      {"a = 1\na = 2\n", TomlError::DuplicateKey, 2, 1},
      {"[t]\nx = 1\n[t]\n", TomlError::DuplicateTable, 3, 2},
      {"ü = \"x\"\n", TomlError::InvalidKey, 1, 1},
      {"k = \"ü\x01\"\n", TomlError::ControlCharacter, 1, 7},
      {"k = 1 2\n", TomlError::ExpectedNewline, 1, 7},
      {"k = 9223372036854775808\n", TomlError::IntegerOverflow, 1, 5},
      {"k = 1979-02-29\n", TomlError::InvalidDateTime, 1, 5},
      {"p = { x = 1 }\np.y = 2\n", TomlError::ExtendInlineTable, 2, 1},
      {"k = [1,,2]\n", TomlError::InvalidArray, 1, 8},
      {"k = \"\\q\"\n", TomlError::InvalidEscape, 1, 6},
      {"k = \xff\n", TomlError::InvalidUtf8, 1, 5},
      {"k = ", TomlError::ExpectedValue, 1, 5},
  };
  // The expected places are those of the offending token: the name inside a repeated header
  // (column 2, after the bracket), the second comma of [1,,2] (column 8), the backslash of a bad
  // escape. A missing value is reported one past the last character, so "k = " gives column 5.
  for (const Case& c : cases) {
    auto document = parse(c.text);
    ASSERT_FALSE(document) << c.text;
    EXPECT_EQ(document.error().kind, c.kind) << c.text << ": " << document.error().message();
    LineColumn at = line_column(c.text, document.error().span.begin);
    EXPECT_EQ(at.line, c.line) << c.text;
    EXPECT_EQ(at.column, c.column) << c.text;
  }
}

TEST(TomlParse, NestingIsBounded) {
  // The two texts sit on either side of the limit: kMaxDepth + 1 nested arrays are refused and
  // exactly kMaxDepth are accepted. The root table does not count as a level.
  std::string deep = "k = " + std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
  auto document = parse(deep);
  ASSERT_FALSE(document);
  EXPECT_EQ(document.error().kind, TomlError::TooDeep);
  std::string fits = "k = " + std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  EXPECT_TRUE(parse(fits));
}

// Joins texts by appending: g++ 12 at -O3 falsely warns on "literal" + std::string.
std::string concat(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (const std::string_view part : parts) joined += part;
  return joined;
}

// "a.a.a" with `count` parts.
std::string key_parts(size_t count) {
  std::string key = "a";
  // A key of n parts is 2n - 1 bytes long ("a.a.a" has 3 parts and 5 bytes), so this reservation
  // lets even the million-part key grow without reallocating.
  key.reserve(count * 2);
  for (size_t i = 1; i < count; ++i) key += ".a";
  return key;
}

// Table headers and dotted keys nest tables as deep as they have parts, so a
// short line can describe a very deep document; the bound counts them with
// the arrays and inline tables, and refuses at the part that crosses it.
TEST(TomlParse, TablesNamedByKeyPartsAreBoundedToo) {
  struct Case {
    const char* name;
    std::string text;
    // Offset of the refused part, or npos when the document fits.
    size_t refused_at;
  };
  // The 1 is the opening bracket and each "a." takes two bytes. If kMaxDepth were 3, the fourth
  // part of "[a.a.a.a]" would start at 1 + 3 * 2 = 7.
  const size_t crossing = 1 + kMaxDepth * 2;  // the part after kMaxDepth "a."
  // The last part of a dotted key names a value, not a table, so kMaxDepth + 1 parts still fit and
  // the refusal comes at the part after them, offset kMaxDepth * 2 + 2. Below a header of
  // kMaxDepth - 1 parts one more table fits, so the third part of a.a.a is refused: the header
  // line takes kMaxDepth * 2 bytes and that part starts 4 bytes later. The inline table uses up
  // one level itself, so there the refusal comes one part earlier, after the 6 bytes of "k = { ".
  const Case cases[] = {
      {"header of 200000 parts", concat({"[", key_parts(200'000), "]\n"}), crossing},
      {"array-of-tables header", concat({"[[", key_parts(kMaxDepth + 1), "]]\n"}), crossing + 1},
      {"dotted key of 1000000 parts", key_parts(1'000'000) + " = 1\n", kMaxDepth * 2 + 2},
      {"dotted key below a deep header",
       concat({"[", key_parts(kMaxDepth - 1), "]\n", key_parts(3), " = 1\n"}), kMaxDepth * 2 + 4},
      {"array below a deep header", concat({"[", key_parts(kMaxDepth), "]\nk = [1]\n"}),
       kMaxDepth * 2 + 6},
      {"dotted keys in an inline table", concat({"k = { ", key_parts(kMaxDepth + 1), " = 1 }\n"}),
       6 + kMaxDepth * 2},
      {"deepest header", concat({"[", key_parts(kMaxDepth), "]\nk = 1\n"}), std::string::npos},
      {"deepest dotted key", key_parts(kMaxDepth + 1) + " = 1\n", std::string::npos},
      {"deepest array below a header", concat({"[", key_parts(kMaxDepth - 2), "]\nk = [[1]]\n"}),
       std::string::npos},
  };
  for (const Case& c : cases) {
    auto document = parse(c.text);
    if (c.refused_at == std::string::npos) {
      ASSERT_TRUE(document) << c.name << ": " << document.error().message();
      // The deepest accepted document writes back, copies and frees whole.
      EXPECT_EQ(to_string(*document), c.text) << c.name;
      // The copy is a second full tree, and both trees are destroyed at the end of this iteration,
      // so copying and freeing run at the greatest accepted depth too.
      Document copy = *document;
      EXPECT_EQ(to_string(copy), c.text) << c.name;
      continue;
    }
    ASSERT_FALSE(document) << c.name;
    EXPECT_EQ(document.error().kind, TomlError::TooDeep) << c.name;
    EXPECT_EQ(document.error().span.begin, c.refused_at) << c.name;
  }
}

TEST(TomlParse, ErrorDisplayMarksTheLine) {
  // The ä takes two bytes but one column, so the stray x is at column 15 and the caret stands
  // under it. The carriage return before the line feed does not appear in the shown line. In the
  // later Span{4, 11} case, seven bytes cover the four characters "ä€" with its quotes, hence four
  // carets.
  std::string text = "a = 1\nkey = \"välue\" x\r\n";
  auto document = parse(text);
  ASSERT_FALSE(document);
  EXPECT_EQ(display_error(text, document.error().span, document.error().message()),
            "TOML parse error at line 2, column 15\n"
            "  |\n"
            "2 | key = \"välue\" x\n"
            "  |               ^\n"
            "expected a line break after the value\n");
  // A span reaching over several characters marks each of them once.
  EXPECT_EQ(display_error("k = \"ä€\"\n", Span{4, 11}, "bad"),
            "TOML parse error at line 1, column 5\n  |\n1 | k = \"ä€\"\n  |     ^^^^\nbad\n");
  // The converted error carries the bare message, without the line excerpt or the position.
  EXPECT_EQ(document.error().to_error().chain(), "expected a line break after the value");
}

TEST(TomlParse, ReadFailureDisplayFallsBackToTheKeyPath) {
  const std::vector<std::string> path = {"terminal", "scrollback"};
  std::string text = "[terminal]\nscrollback = -1\n";
  // Bytes 24 to 26 are the -1: the header line takes 11 bytes and "scrollback = " another 13. With
  // both text and span at hand the path changes nothing, so the two calls must agree.
  EXPECT_EQ(display_error(text, Span{24, 26}, "invalid value", path),
            display_error(std::string_view(text), Span{24, 26}, "invalid value"));
  // Without text and span the path is joined with dots and put after the message. Having the text
  // but no span is not enough for an excerpt, and with an empty path the message stands alone, as
  // the last check shows.
  EXPECT_EQ(display_error(std::nullopt, std::nullopt, "invalid value", path),
            "invalid value in `terminal.scrollback`");
  EXPECT_EQ(display_error(text, std::nullopt, "invalid value", {}), "invalid value");
}

}  // namespace
}  // namespace marlinth::toml
