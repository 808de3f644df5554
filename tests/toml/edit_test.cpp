// Editing parsed documents: each case applies one edit and compares the whole
// written text, so any byte disturbed outside the edit shows.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace marlinth::toml {
namespace {

// For names the case's own text defines as tables: the lookup is dereferenced unchecked, so a
// missing name or a plain value must not be passed.
Table& table_at(Document& document, std::string_view name) {
  return *document.root.get(name)->as_table();
}

// `before` is parsed, `edit` changes the document in place, and `after` is the whole text expected
// back, with the untouched lines included.
struct EditCase {
  const char* name;
  const char* before;
  std::function<void(Document&)> edit;
  const char* after;
};

// Each name states the rule its case pins down. The edits give only keys and values, so the
// spacing, comments and line breaks in `after` come from the parsed text or the writer's defaults.
const EditCase kCases[] = {
    {"set keeps the value's comment and spacing",
     "[appearance]\ntheme =   \"auto\"  # pick one\nsize = 3\n",
     [](Document& d) { table_at(d, "appearance").set("theme", Value::string("dark")); },
     "[appearance]\ntheme =   \"dark\"  # pick one\nsize = 3\n"},
    {"a new key goes after the table's last line, before the next header's comments",
     "# settings\n[font]\n# the face\nfamily = \"Menlo\" # default\n\n# about windows\n"
     "[window]\ncolumns = 80\n",
     [](Document& d) { table_at(d, "font").set("size", Value::floating(13.0)); },
     "# settings\n[font]\n# the face\nfamily = \"Menlo\" # default\nsize = 13.0\n\n"
     "# about windows\n[window]\ncolumns = 80\n"},
    {"removing the last key of an inline table keeps the blank before the brace",
     "point = { x = 1, y = 2 }\n",
     [](Document& d) { d.root.get("point")->as_value()->as_inline_table()->remove("y"); },
     "point = { x = 1 }\n"},
    {"a CRLF file keeps CRLF on edited and added lines", "a = 1\r\n[t]\r\nb = 2 # two\r\n",
     [](Document& d) {
       // Covers three ways to get a line: a changed value, a key added to a parsed table, and a
       // table built from nothing. None of them mentions line endings, yet the blank line and
       // header before `v` must also end in CRLF.
       Table& t = table_at(d, "t");
       t.set("b", Value::integer(3));
       t.set("c", Value::integer(4));
       Table u;
       u.set("v", Value::boolean(true));
       d.root.insert(Key("u"), std::move(u));
     },
     "a = 1\r\n[t]\r\nb = 3 # two\r\nc = 4\r\n\r\n[u]\r\nv = true\r\n"},
    {"removing an entry drops its comment lines", "a = 1\n# about b\nb = 2\nc = 3\n",
     [](Document& d) { d.root.remove("b"); }, "a = 1\nc = 3\n"},
    {"a leaf of a dotted key is replaced in its own line",
     "x = 0\nsite.owner.name = \"a\" # who\nz = 1\n",
     [](Document& d) {
       // `site` and `owner` have no header, but the dotted key makes them reachable as tables. The
       // new `mail` is written with its full dotted path, after `z`, the last line of the root,
       // and not beside `name`.
       Table& owner = *d.root.get("site")->as_table()->get("owner")->as_table();
       owner.set("name", Value::string("b"));
       owner.set("mail", Value::string("m"));
     },
     "x = 0\nsite.owner.name = \"b\" # who\nz = 1\nsite.owner.mail = \"m\"\n"},
    {"a line added to a text without a final line break starts a new line", "a = 1",
     [](Document& d) { d.root.set("b", Value::integer(2)); }, "a = 1\nb = 2\n"},
    {"an inline table becomes a table placed after its parent",
     "[x]\nfont = { size = 13, family = \"Menlo\" }\nz = 1\n\n[y]\n",
     [](Document& d) {
       // The inline table is moved out of the item and the resulting table assigned back to the
       // same item. It can't stay on its old line: `z = 1` would then fall under [x.font], so the
       // header goes after the last line of [x].
       Table& x = table_at(d, "x");
       Item& font = *x.get("font");
       font = to_table(std::move(*font.as_value()->as_inline_table()));
     },
     "[x]\nz = 1\n\n[x.font]\nsize = 13\nfamily = \"Menlo\"\n\n[y]\n"},
    {"an array of inline tables becomes an array of tables",
     "hosts = [{ name = \"a\" }, { name = \"b\", port = 22 }]\n",
     [](Document& d) {
       // Each element of the array is an inline table here, which lets it become a [[hosts]]
       // section of its own.
       Item& hosts = *d.root.get("hosts");
       hosts = *to_array_of_tables(std::move(*hosts.as_value()->as_array()));
     },
     "[[hosts]]\nname = \"a\"\n\n[[hosts]]\nname = \"b\"\nport = 22\n"},
    {"a value with its decoration cleared writes bare; the key keeps its own",
     "k   =    7    # seven\n", [](Document& d) { d.root.get("k")->as_value()->clear_decor(); },
     "k   = 7\n"},
    {"an implicit table that gets a line gets its header", "[a.b]\nc = 1\n",
     [](Document& d) { table_at(d, "a").set("top", Value::integer(0)); },
     "[a]\ntop = 0\n[a.b]\nc = 1\n"},
    {"an added table follows every table, whatever order they were written in",
     "[a.b]\nx = 1\n[c]\n[a]\ny = 2\n",
     [](Document& d) {
       // [a] is written last although [a.b] opened the file, so placing the new table by the order
       // of the root's keys would put it before [a].
       Table added;
       added.set("z", Value::integer(3));
       d.root.insert(Key("new"), std::move(added));
     },
     "[a.b]\nx = 1\n[c]\n[a]\ny = 2\n\n[new]\nz = 3\n"},
    {"a new array element and inline entry take the default spacing",
     "list = [1, 2]\npoint = {x = 1}\n",
     [](Document& d) {
       // Pushed straight into the vector, with no separator given: the comma and the blank come
       // from writing it out. The tight braces around `x = 1` stay as they were.
       d.root.get("list")->as_value()->as_array()->values.push_back(Value::integer(3));
       d.root.get("point")->as_value()->as_inline_table()->set("y", Value::integer(2));
     },
     "list = [1, 2, 3]\npoint = {x = 1, y = 2}\n"},
    {"a key added to an empty inline table gets the blanks inside the braces",
     "appearance = {}\nspaced = { }\n",
     [](Document& d) {
       // Both `{}` and `{ }` must end with one blank inside each brace, so the blank already in
       // the second is not doubled.
       d.root.get("appearance")->as_value()->as_inline_table()->set("theme", Value::string("x"));
       d.root.get("spaced")->as_value()->as_inline_table()->set("k", Value::integer(1));
     },
     "appearance = { theme = \"x\" }\nspaced = { k = 1 }\n"},
};

// A `before` that does not parse ends the test, since there is nothing to edit, while a wrong
// result lets the later cases run. Parsing the result again shows an expected text that is not
// itself valid TOML.
TEST(TomlEdit, EditsChangeOnlyWhatTheyTouch) {
  for (const EditCase& c : kCases) {
    auto document = parse(c.before);
    ASSERT_TRUE(document) << c.name << ": " << document.error().message();
    c.edit(*document);
    EXPECT_EQ(to_string(*document), c.after) << c.name;
    EXPECT_TRUE(parse(to_string(*document))) << c.name << ": the result does not parse";
  }
}

TEST(TomlEdit, InsertReplacesInPlaceAndSetKeepsOnlyValueDecoration) {
  auto document = parse("a = 1 # one\nb = 2\n");
  ASSERT_TRUE(document);
  // insert takes the value as given: a parsed value brings its own spacing.
  document->root.insert(Key("a"), *parse_value("  10"));
  // The two blanks are those parsed with "  10", in place of the usual one, and "# one" went away
  // with the value it followed.
  EXPECT_EQ(to_string(*document), "a =  10\nb = 2\n");
  // set over a table entry replaces the table with the value in the same place.
  auto tables = parse("[t]\nx = 1\n[u]\n");
  ASSERT_TRUE(tables);
  tables->root.set("t", Value::integer(5));
  // Still being the first entry, ahead of `u`, shows that the value took the table's place and was
  // not removed and added at the end.
  EXPECT_EQ(tables->root.entries().front().key.name, "t");
  EXPECT_EQ(*tables->root.get("t")->as_value()->as_integer(), 5);
}

}  // namespace
}  // namespace marlinth::toml
