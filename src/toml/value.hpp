#pragma once
// The value half of the editable TOML document: keys, values, arrays and
// inline tables, each keeping the text it was written with.
//
// Losslessness: a parsed part keeps its written form (`repr`: "0x1F" stays
// hex, 1e3 stays 1e3, a literal key stays literal) beside its decoded
// meaning, and its decoration: the whitespace, comments and line breaks
// around it. Writing an unedited document repeats the input byte for byte.
// A part built in code has no `repr` and unset decoration; the writer then
// chooses its text (writer.hpp). The parser also leaves out a `repr` that
// the writer would produce anyway (a plain "x", 42, true, a bare key).
//
// Invariants: when `repr` is set it is valid TOML text for exactly the
// decoded value. A value changes meaning only by being replaced by a new
// one, so its `repr` cannot go stale; whoever renames a key clears its
// `repr` too. Spans are byte ranges of the text a part was parsed from;
// parts built in code have none.
//
// Entries keep insertion order. Inside one inline table, `position` records
// the written order of its leaf entries, which dotted keys may interleave
// ({ a.b = 1, c = 2, a.d = 3 }); entries without one are written after all
// that have one, in insertion order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "toml/datetime.hpp"
#include "toml/entry_list.hpp"
#include "toml/error.hpp"

namespace marlinth::toml {

// Whitespace and comments before and after a part, as written. Unset sides
// take the writer's default for the part's place (" " after "=", none before
// the first array element, and so on).
struct Decor {
  std::optional<std::string> prefix;
  std::optional<std::string> suffix;

  void clear() {
    prefix.reset();
    suffix.reset();
  }
  friend bool operator==(const Decor&, const Decor&) = default;
};

enum class KeyStyle { Bare, Basic, Literal };

struct Key {
  // The key after unquoting: bare, "quoted" and 'quoted' spellings of one
  // name are the same key.
  std::string name;
  // As written, quotes included, for a quoted key; none for a bare key (its
  // name is its text) and for keys built in code.
  std::optional<std::string> repr;
  // Whitespace before the key and between it and the following "." or "="
  // (or "]" in a header). In a table body the prefix of a line's first key
  // also holds the blank and comment lines above it.
  Decor decor;
  // The written key's bytes, quotes included.
  std::optional<Span> span;

  Key() = default;
  explicit Key(std::string key_name) : name(std::move(key_name)) {}

  // How the key was written: Basic or Literal from its quotes, Bare when it
  // has no repr.
  KeyStyle style() const;
};

enum class ValueKind { String, Integer, Float, Boolean, DateTime, Array, InlineTable };
enum class StringStyle { Basic, Literal, MultiLineBasic, MultiLineLiteral };

class Value;
struct InlineEntry;
namespace detail {
class Scanner;
}

// An array value: `[ ... ]`.
struct Array {
  std::vector<Value> values;
  // A comma after the last element.
  bool trailing_comma = false;
  // Whitespace and comments after the last element (and its comma) up to "]".
  std::string trailing;

  // True when non-empty and every element is an inline table.
  bool all_inline_tables() const;
};

// An inline table `{ ... }`, or a table made by dotted keys inside one
// (`dotted`: no braces of its own; its leaves are written by the enclosing
// inline table). Lookups are by name; order is insertion order.
class InlineTable {
 public:
  // Made by dotted keys inside an enclosing inline table.
  bool dotted = false;
  bool trailing_comma = false;
  // Whitespace and comments after the last entry (and its comma) up to "}";
  // unset: one blank, or nothing in an empty table.
  std::optional<std::string> trailing;

  size_t size() const;
  bool empty() const;
  // The entries in insertion order. Change values through this, never add,
  // remove or rename (use the functions below, which keep the lookup index).
  std::vector<InlineEntry>& entries() { return entries_.items(); }
  const std::vector<InlineEntry>& entries() const { return entries_.items(); }

  const Value* get(std::string_view name) const;
  Value* get(std::string_view name);
  bool contains(std::string_view name) const { return get(name) != nullptr; }

  // Puts `value` under `key`: an existing entry of that name keeps its
  // place and key and takes the new value as given; otherwise the entry is
  // appended. Returns the stored value.
  Value& insert(Key key, Value value);
  // Like insert, but an existing entry's value passes its decoration on to
  // the new value, so the spacing and comment around it stay.
  Value& set(std::string_view name, Value value);
  // Removes the entry with its decoration. When it was the last entry and
  // another remains, the new last value takes over the removed value's
  // trailing decoration, so "{ a = 1, b = 2 }" becomes "{ a = 1 }".
  bool remove(std::string_view name);
  // Adds a whole entry (dotted prefix and position included); an entry of
  // the same name is replaced in place.
  InlineEntry& append(InlineEntry&& entry);

 private:
  detail::EntryList<InlineEntry> entries_;
};

class Value {
 public:
  using Data = std::variant<std::string, int64_t, double, bool, DateTime, Array, InlineTable>;

  static Value string(std::string text);
  static Value integer(int64_t number);
  static Value floating(double number);
  static Value boolean(bool flag);
  static Value date_time(DateTime when);
  static Value array();
  static Value array(Array items);
  static Value inline_table();
  static Value inline_table(InlineTable table);

  ValueKind kind() const { return static_cast<ValueKind>(data_.index()); }
  const Data& data() const { return data_; }

  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const int64_t* as_integer() const { return std::get_if<int64_t>(&data_); }
  const double* as_float() const { return std::get_if<double>(&data_); }
  const bool* as_boolean() const { return std::get_if<bool>(&data_); }
  const DateTime* as_date_time() const { return std::get_if<DateTime>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  const InlineTable* as_inline_table() const { return std::get_if<InlineTable>(&data_); }
  InlineTable* as_inline_table() { return std::get_if<InlineTable>(&data_); }

  // The written text of a scalar, when it differs from the form the writer
  // would choose (so "0x1F", "1e3", 'x' and "a\tb" are kept, while a plain
  // "x", 42 or true need none). None for values built in code, and for arrays
  // and inline tables, whose text is made of their parts.
  const std::optional<std::string>& repr() const { return repr_; }
  // Sets the written text; it must be valid TOML for this very value (the
  // parser's business, or a caller copying a text it got from one).
  void set_repr(std::string text) { repr_ = std::move(text); }
  // The form a string value was written in (Basic when it has no repr).
  StringStyle string_style() const;

  Decor& decor() { return decor_; }
  const Decor& decor() const { return decor_; }
  // Clears the decoration of this value only (not of its parts).
  void clear_decor() { decor_.clear(); }
  // A copy without this value's own decoration (its parts keep theirs).
  Value without_decor() const;

  // Bytes of the value's own text: a scalar's repr, an array from "[" to
  // "]", an inline table from "{" to "}".
  const std::optional<Span>& span() const { return span_; }
  void set_span(Span span) { span_ = span; }

 private:
  // Builds the alternative in place. A temporary Data, moved from and then
  // destroyed, made g++ -O2 warn that its destruction may read the date-time
  // alternative's unset members (it does not follow the fixed index).
  template <size_t Index, class... Args>
  explicit Value(std::in_place_index_t<Index> which, Args&&... args)
      : data_(which, std::forward<Args>(args)...) {}
  // The parser fills values in place: a parsed document is large and
  // moving values around is most of what building it would cost.
  friend class detail::Scanner;

  Data data_;
  std::optional<std::string> repr_;
  Decor decor_;
  std::optional<Span> span_;
};

struct InlineEntry {
  Key key;
  Value value;
  // For a leaf written with a dotted key ({ a.b.c = 1 } gives c with prefix
  // a, b): the keys written before `key`, as written, from the inline table
  // that holds the braces down.
  std::vector<Key> dotted_prefix;
  // Written order among the leaves of the braced inline table.
  std::optional<uint64_t> position;

  const std::string& name() const { return key.name; }
};

// Defined here, where every part of a value is complete (clang needs that
// for the containers inside).
inline size_t InlineTable::size() const {
  return entries_.items().size();
}
inline bool InlineTable::empty() const {
  return entries_.items().empty();
}
inline Value Value::string(std::string text) {
  return Value(std::in_place_index<0>, std::move(text));
}
inline Value Value::integer(int64_t number) {
  return Value(std::in_place_index<1>, number);
}
inline Value Value::floating(double number) {
  return Value(std::in_place_index<2>, number);
}
inline Value Value::boolean(bool flag) {
  return Value(std::in_place_index<3>, flag);
}
inline Value Value::date_time(DateTime when) {
  return Value(std::in_place_index<4>, std::move(when));
}
inline Value Value::array() {
  return array(Array{});
}
inline Value Value::inline_table() {
  return inline_table(InlineTable{});
}
inline Value Value::array(Array items) {
  return Value(std::in_place_index<5>, std::move(items));
}
inline Value Value::inline_table(InlineTable table) {
  return Value(std::in_place_index<6>, std::move(table));
}

// How a date-time is handed to a reader that expects a record: a table of
// one entry under this key, whose value is the date-time's text. No TOML
// document can produce this key from a date-time of its own.
inline constexpr std::string_view kDateTimeKey = "$__toml_private_datetime";

// The one-entry table standing for `value`'s date-time (its RFC 3339 text
// under kDateTimeKey); an empty table for any other value.
InlineTable date_time_as_table(const Value& value);

}  // namespace marlinth::toml
