/*
 * Wraps values, tables and arrays of tables in one Node shape without copying them. The overloads
 * of Node::of record a kind, a span and one pointer into the document, and the one for items hands
 * values and tables to the other two. entries and elements follow that pointer and wrap the direct
 * children through of again, so a reader goes down one level per call.
 */
#include "config/read/node.hpp"

namespace marlinth::config {

Node Node::of(const toml::Value& value) {
  Node node;
  // Keeps the address only, so a Node made from a temporary value would dangle.
  node.value_ = &value;
  node.span_ = value.span();
  switch (value.kind()) {
    case toml::ValueKind::String:
      node.kind_ = toml::ItemKind::String;
      break;
    case toml::ValueKind::Integer:
      node.kind_ = toml::ItemKind::Integer;
      break;
    case toml::ValueKind::Float:
      node.kind_ = toml::ItemKind::Float;
      break;
    case toml::ValueKind::Boolean:
      node.kind_ = toml::ItemKind::Boolean;
      break;
    case toml::ValueKind::DateTime:
      node.kind_ = toml::ItemKind::DateTime;
      break;
    case toml::ValueKind::Array:
      node.kind_ = toml::ItemKind::Array;
      break;
    case toml::ValueKind::InlineTable:
      node.kind_ = toml::ItemKind::InlineTable;
      break;
  }
  return node;
}

Node Node::of(const toml::Table& table) {
  Node node;
  node.kind_ = toml::ItemKind::Table;
  node.table_ = &table;
  node.span_ = table.header_span;
  return node;
}

Node Node::of(const toml::Item& item) {
  if (const toml::Value* value = item.as_value()) return of(*value);
  if (const toml::Table* table = item.as_table()) return of(*table);
  // An item that is none of the three kinds keeps the defaults: kind None, no span, and no entries
  // or elements.
  Node node;
  if (const toml::ArrayOfTables* tables = item.as_array_of_tables()) {
    node.kind_ = toml::ItemKind::ArrayOfTables;
    node.tables_ = tables;
    node.span_ = item.span();
  }
  return node;
}

std::vector<NodeEntry> Node::entries() const {
  std::vector<NodeEntry> out;
  // table_ is set only for header tables. An inline table is a value, so it is reached through
  // value_ below.
  if (table_ != nullptr) {
    out.reserve(table_->size());
    for (const toml::Entry& entry : table_->entries()) {
      out.push_back(NodeEntry{entry.key.name, entry.key.span, of(entry.item)});
    }
  } else if (kind_ == toml::ItemKind::InlineTable) {
    // This kind is set only by the overload for values, which also sets value_, so the pointer
    // isn't null here.
    const toml::InlineTable& table = *value_->as_inline_table();
    out.reserve(table.size());
    for (const toml::InlineEntry& entry : table.entries()) {
      out.push_back(NodeEntry{entry.key.name, entry.key.span, of(entry.value)});
    }
  }
  return out;
}

std::vector<Node> Node::elements() const {
  std::vector<Node> out;
  if (tables_ != nullptr) {
    out.reserve(tables_->tables.size());
    for (const toml::Table& table : tables_->tables) out.push_back(of(table));
  } else if (kind_ == toml::ItemKind::Array) {
    const toml::Array& array = *value_->as_array();
    out.reserve(array.values.size());
    for (const toml::Value& value : array.values) out.push_back(of(value));
  }
  return out;
}

}  // namespace marlinth::config
