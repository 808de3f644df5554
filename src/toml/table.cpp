/*
 * Looks up and edits table entries by name, and converts inline tables and arrays into their
 * header forms. Lookups and edits go through entries_, whose index must stay in step with the
 * items, so replacements happen in place and only new names are pushed. The conversions consume
 * their argument, moving keys and values into new tables while dropping the inline spacing.
 */
#include "toml/table.hpp"

namespace marlinth::toml {

const Item* Table::get(std::string_view name) const {
  const Entry* found = entry(name);
  return found ? &found->item : nullptr;
}

Item* Table::get(std::string_view name) {
  Entry* found = entry(name);
  return found ? &found->item : nullptr;
}

const Entry* Table::entry(std::string_view name) const {
  size_t at = entries_.find(name);
  // The pointer leads into the entry vector, so adding or removing entries can invalidate it.
  return at == entries_.npos ? nullptr : &entries_.items()[at];
}

Entry* Table::entry(std::string_view name) {
  size_t at = entries_.find(name);
  return at == entries_.npos ? nullptr : &entries_.items()[at];
}

Item& Table::insert(Key key, Item item) {
  if (Entry* found = entry(key.name)) {
    found->item = std::move(item);
    return found->item;
  }
  return entries_.push(Entry{std::move(key), std::move(item), {}, std::nullopt, std::nullopt}).item;
}

Item& Table::set(std::string_view name, Value value) {
  if (Entry* found = entry(name)) {
    // The decoration must be copied before the assignment below destroys the old value. A table
    // held here has no value decoration to pass on.
    if (Value* old = found->item.as_value()) value.decor() = old->decor();
    found->item = std::move(value);
    return found->item;
  }
  return insert(Key(std::string(name)), std::move(value));
}

bool Table::remove(std::string_view name) {
  size_t at = entries_.find(name);
  if (at == entries_.npos) return false;
  entries_.erase(at);
  return true;
}

Entry& Table::append(Entry&& entry) {
  // Unlike insert(), this replaces the whole entry, so the key's spelling, the position and the
  // line break change too.
  if (Entry* found = this->entry(entry.key.name)) return *found = std::move(entry);
  return entries_.push(std::move(entry));
}

ItemKind Item::kind() const {
  switch (data_.index()) {
    case 0:
      return ItemKind::None;
    case 2:
      return ItemKind::Table;
    case 3:
      return ItemKind::ArrayOfTables;
    default:
      // Index 1, a Value, is left and is told apart by its own kind.
      break;
  }
  switch (std::get<Value>(data_).kind()) {
    case ValueKind::String:
      return ItemKind::String;
    case ValueKind::Integer:
      return ItemKind::Integer;
    case ValueKind::Float:
      return ItemKind::Float;
    case ValueKind::Boolean:
      return ItemKind::Boolean;
    case ValueKind::DateTime:
      return ItemKind::DateTime;
    case ValueKind::Array:
      return ItemKind::Array;
    case ValueKind::InlineTable:
      return ItemKind::InlineTable;
  }
  // Reached only if the value's kind is none of the enumerators above.
  return ItemKind::None;
}

bool Item::is_table_like() const {
  if (as_table()) return true;
  const Value* value = as_value();
  return value && value->as_inline_table();
}

std::optional<Span> Item::span() const {
  if (const Value* value = as_value()) return value->span();
  if (const Table* table = as_table()) return table->header_span;
  if (const ArrayOfTables* tables = as_array_of_tables())
    if (!tables->tables.empty()) return tables->tables.front().header_span;
  return std::nullopt;
}

namespace {

// Recurses only into tables made by dotted keys: in { a.b = 1, c = { d = 2 } } a becomes a dotted
// table, while c stays an inline value.
Table dotted_table(InlineTable inline_table, TableKind kind) {
  Table table(kind);
  for (InlineEntry& entry : inline_table.entries()) {
    Key key = std::move(entry.key);
    key.decor.clear();
    for (Key& part : entry.dotted_prefix) part.decor.clear();
    Item item;
    InlineTable* nested = entry.value.as_inline_table();
    if (nested && nested->dotted) {
      item = dotted_table(std::move(*nested), TableKind::Dotted);
    } else {
      entry.value.clear_decor();
      item = std::move(entry.value);
    }
    // The position is carried over to keep the written order of leaves; the unset newline takes
    // the document's line ending.
    table.append(Entry{std::move(key), std::move(item), std::move(entry.dotted_prefix),
                       entry.position, std::nullopt});
  }
  return table;
}

}  // namespace

Table to_table(InlineTable inline_table) {
  return dotted_table(std::move(inline_table), TableKind::Header);
}

std::optional<ArrayOfTables> to_array_of_tables(Array array) {
  // Checked before anything is moved, and it guarantees that as_inline_table() below is not null.
  if (!array.all_inline_tables()) return std::nullopt;
  ArrayOfTables out;
  for (Value& element : array.values)
    out.tables.push_back(to_table(std::move(*element.as_inline_table())));
  return out;
}

}  // namespace marlinth::toml
