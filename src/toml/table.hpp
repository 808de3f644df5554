#pragma once
// The table half of the editable TOML document: tables, arrays of tables,
// the items they hold, and the document around the root table.
//
// A table is one of three kinds. A header table opens with its own "[path]"
// line (each element of an array of tables with "[[path]]"); an implicit
// table exists only because a deeper header or dotted key names it
// ("[a.b]" makes a); a dotted table is made by dotted keys in a body
// ("a.b = 1" makes a). Key-value lines belong to the nearest header table (or
// the root) above them: a dotted table's leaves are written in its body.
//
// Order: entries keep insertion order. `position` records the written order
// of header lines across the document and of leaf lines within a body, which
// TOML lets differ from the logical order ("[a.b]" before "[a]"; dotted keys
// interleaved). Parts without a position (built or added in code) are
// written after every part visited before them in insertion order: an added
// key lands after its body's last line, an added table after the tables
// before it in insertion order (and their sub-tables).
//
// Decoration of a body line: the first key's decor prefix holds the blank and
// comment lines above it, the value's decor suffix the blanks and comment
// after it, `newline` the line break ("" for a last line without one). A
// header's blank and comment lines above it are the table's decor prefix,
// what follows "]" on its line the decor suffix. Comment lines after a
// table's last line belong to the next header, or the document's trailing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toml/entry_list.hpp"
#include "toml/value.hpp"

namespace marlinth::toml {

enum class TableKind { Header, Implicit, Dotted };
enum class ItemKind {
  None,
  String,
  Integer,
  Float,
  Boolean,
  DateTime,
  Array,
  InlineTable,
  Table,
  ArrayOfTables,
};

class Item;
struct Entry;

class Table {
 public:
  TableKind kind = TableKind::Header;
  // Before the header line (blank lines, comments) and after its "]".
  Decor decor;
  // The header's keys as written, whitespace included; used when they still
  // spell the table's path, else the writer spells the path itself.
  std::vector<Key> header_keys;
  // The header line's break; unset takes the document's line ending.
  std::optional<std::string> header_newline;
  // From "[" to "]" (or "[[" to "]]") of the header line.
  std::optional<Span> header_span;
  // Written order of the header line among all header lines.
  std::optional<uint64_t> position;

  Table() = default;
  explicit Table(TableKind table_kind);

  size_t size() const;
  bool empty() const;
  // The entries in insertion order. Change items through this, never add,
  // remove or rename (use the functions below, which keep the lookup index).
  std::vector<Entry>& entries() { return entries_.items(); }
  const std::vector<Entry>& entries() const { return entries_.items(); }

  const Item* get(std::string_view name) const;
  Item* get(std::string_view name);
  bool contains(std::string_view name) const { return get(name) != nullptr; }
  // The entry itself (key, position, line decoration), or null.
  const Entry* entry(std::string_view name) const;
  Entry* entry(std::string_view name);

  // Puts `item` under `key`: an existing entry keeps its place and key and
  // takes the item as given; otherwise the entry is appended. Returns the
  // stored item.
  Item& insert(Key key, Item item);
  // Puts a value under `name`. When the entry holds a value, the new value
  // takes the old one's decoration (so the spacing and comment around it
  // stay) and the line keeps its place; anything else is replaced in place;
  // a new name is appended.
  Item& set(std::string_view name, Value value);
  // Removes the entry, its line and the decoration it keeps (the blank and
  // comment lines above it included).
  bool remove(std::string_view name);
  // Adds a whole entry (dotted prefix, position and line break included); an
  // entry of the same name is replaced in place.
  Entry& append(Entry&& entry);

 private:
  detail::EntryList<Entry> entries_;
};

// An array of tables: each element is a header table opened by "[[path]]".
struct ArrayOfTables {
  std::vector<Table> tables;
};

// What a table entry holds.
class Item {
 public:
  using Data = std::variant<std::monostate, Value, Table, ArrayOfTables>;

  Item();
  Item(Value value);           // NOLINT: implicit, an item is any of these
  Item(Table table);           // NOLINT
  Item(ArrayOfTables tables);  // NOLINT

  ItemKind kind() const;
  bool is_none() const { return data_.index() == 0; }

  const Value* as_value() const { return std::get_if<Value>(&data_); }
  Value* as_value() { return std::get_if<Value>(&data_); }
  const Table* as_table() const { return std::get_if<Table>(&data_); }
  Table* as_table() { return std::get_if<Table>(&data_); }
  const ArrayOfTables* as_array_of_tables() const { return std::get_if<ArrayOfTables>(&data_); }
  ArrayOfTables* as_array_of_tables() { return std::get_if<ArrayOfTables>(&data_); }
  // A table or an inline table.
  bool is_table_like() const;

  // The value's span, a table's header span, an array of tables' first header.
  std::optional<Span> span() const;

  Data& data() { return data_; }
  const Data& data() const { return data_; }

 private:
  Data data_;
};

struct Entry {
  Key key;
  Item item;
  // For a leaf written with a dotted key: the keys written before `key`, as
  // written, from the body's header table (or the root) down.
  std::vector<Key> dotted_prefix;
  // Written order among the leaf lines of the body.
  std::optional<uint64_t> position;
  // The break ending the entry's line; unset takes the document's line ending.
  std::optional<std::string> newline;

  const std::string& name() const { return key.name; }
};

// Defined here, where Entry is complete (clang needs that for the containers).
inline Table::Table(TableKind table_kind) : kind(table_kind) {}
inline size_t Table::size() const {
  return entries_.items().size();
}
inline bool Table::empty() const {
  return entries_.items().empty();
}
inline Item::Item() = default;
inline Item::Item(Value value) : data_(std::move(value)) {}
inline Item::Item(Table table) : data_(std::move(table)) {}
inline Item::Item(ArrayOfTables tables) : data_(std::move(tables)) {}

struct Document {
  // The text began with a UTF-8 byte-order mark (written back when set).
  bool byte_order_mark = false;
  Table root;
  // Blank lines and comments after the last line.
  std::string trailing;
  // The break for lines that have none of their own (added entries and
  // headers): the parsed text's first line break, else "\n".
  std::string line_ending = "\n";

  Document() : root(TableKind::Implicit) {}
};

// Turns an inline table into a header table holding the same entries; the
// spacing of keys and values falls back to the body form ("key = value"), as
// the inline spacing would look wrong on lines of their own. Dotted inline
// tables inside become dotted tables.
Table to_table(InlineTable inline_table);
// Turns an array whose elements are all inline tables into an array of
// tables; none when it has another element or is empty.
std::optional<ArrayOfTables> to_array_of_tables(Array array);

}  // namespace marlinth::toml
