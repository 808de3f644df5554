#pragma once
// A read-only view of one item of a parsed TOML document, as the settings
// readers see it.
//
// The document model keeps table entries as items (values, header tables,
// arrays of tables) and array elements as values; a reader wants one shape
// for all of them: a kind, a span when the item was parsed from text, the
// entries of anything table-like and the elements of anything array-like.
// A `Node` only points into the document, which must outlive it.
//
// Spans: a value's span is its own text; a header table's is its header
// line's brackets; a table made by dotted keys or implied by a deeper header
// has none (readers then fall back to the key's span).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "toml/datetime.hpp"
#include "toml/error.hpp"
#include "toml/table.hpp"
#include "toml/value.hpp"

namespace marlinth::config {

struct NodeEntry;

class Node {
 public:
  // An item with no value.
  Node() = default;
  static Node of(const toml::Item& item);
  static Node of(const toml::Value& value);
  static Node of(const toml::Table& table);

  toml::ItemKind kind() const { return kind_; }
  std::optional<toml::Span> span() const { return span_; }

  bool is_table_like() const {
    return kind_ == toml::ItemKind::Table || kind_ == toml::ItemKind::InlineTable;
  }
  bool is_array_like() const {
    return kind_ == toml::ItemKind::Array || kind_ == toml::ItemKind::ArrayOfTables;
  }

  // Scalars; each may be asked only of its own kind.
  const std::string& string() const { return *value_->as_string(); }
  int64_t integer() const { return *value_->as_integer(); }
  double floating() const { return *value_->as_float(); }
  bool boolean() const { return *value_->as_boolean(); }
  const toml::DateTime& date_time() const { return *value_->as_date_time(); }

  // The entries of a table or inline table in document order; empty for
  // any other kind.
  std::vector<NodeEntry> entries() const;
  // The elements of an array or array of tables in order; empty for any
  // other kind.
  std::vector<Node> elements() const;

 private:
  toml::ItemKind kind_ = toml::ItemKind::None;
  const toml::Value* value_ = nullptr;
  const toml::Table* table_ = nullptr;
  const toml::ArrayOfTables* tables_ = nullptr;
  std::optional<toml::Span> span_;
};

struct NodeEntry {
  std::string_view key;  // after TOML unquoting
  std::optional<toml::Span> key_span;
  Node value;
};

}  // namespace marlinth::config
