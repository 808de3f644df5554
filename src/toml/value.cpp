/*
 * Holds the parts of keys, values and inline tables that need more than an accessor: the written
 * style, name lookup, and edits that preserve spacing. Styles are read off the first characters of
 * the kept source text, and a missing repr means the default form. Inline table edits find the
 * name first, then replace in place or push, so entry order survives.
 */
#include "toml/value.hpp"

#include "base/fnv.hpp"

namespace marlinth::toml {

namespace detail {

uint64_t hash_name(std::string_view name) {
  // FNV-1a: keys are short and this only spreads them over a small table.
  const uint64_t hash = base::fnv1a(name);
  // Folds the high bits into the low ones, so an index taken from the low bits depends on the
  // whole hash.
  return hash ^ (hash >> 29);
}

}  // namespace detail

KeyStyle Key::style() const {
  if (!repr || repr->empty()) return KeyStyle::Bare;
  if ((*repr)[0] == '"') return KeyStyle::Basic;
  if ((*repr)[0] == '\'') return KeyStyle::Literal;
  return KeyStyle::Bare;
}

bool Array::all_inline_tables() const {
  if (values.empty()) return false;
  for (const Value& v : values) {
    const InlineTable* table = v.as_inline_table();
    // An inline table made by dotted keys has no braces of its own, so it does not count as an
    // element here.
    if (!table || table->dotted) return false;
  }
  return true;
}

Value Value::without_decor() const {
  Value copy = *this;
  copy.clear_decor();
  return copy;
}

StringStyle Value::string_style() const {
  if (!repr_ || repr_->empty()) return StringStyle::Basic;
  const std::string& r = *repr_;
  // The size test comes first because the shortest triple-quoted form is six quotes, and it keeps
  // r[1] and r[2] in range.
  bool triple = r.size() >= 6 && r[1] == r[0] && r[2] == r[0];
  if (r[0] == '\'') return triple ? StringStyle::MultiLineLiteral : StringStyle::Literal;
  return triple ? StringStyle::MultiLineBasic : StringStyle::Basic;
}

const Value* InlineTable::get(std::string_view name) const {
  size_t at = entries_.find(name);
  return at == entries_.npos ? nullptr : &entries_.items()[at].value;
}

Value* InlineTable::get(std::string_view name) {
  size_t at = entries_.find(name);
  return at == entries_.npos ? nullptr : &entries_.items()[at].value;
}

Value& InlineTable::insert(Key key, Value value) {
  size_t at = entries_.find(key.name);
  if (at != entries_.npos) {
    // The existing key and its spelling stay and the passed key is dropped; the value keeps the
    // decoration it came with, unlike in set().
    entries_.items()[at].value = std::move(value);
    return entries_.items()[at].value;
  }
  return entries_.push(InlineEntry{std::move(key), std::move(value), {}, std::nullopt}).value;
}

Value& InlineTable::set(std::string_view name, Value value) {
  size_t at = entries_.find(name);
  if (at != entries_.npos) {
    Value& old = entries_.items()[at].value;
    value.decor() = old.decor();
    old = std::move(value);
    return old;
  }
  return insert(Key(std::string(name)), std::move(value));
}

bool InlineTable::remove(std::string_view name) {
  size_t at = entries_.find(name);
  if (at == entries_.npos) return false;
  auto& items = entries_.items();
  bool was_last = at + 1 == items.size();
  // Copied before the erase destroys it. The last value's suffix is the space before the closing
  // brace: removing b from { a = 1, b = 2 } hands that space to a.
  std::optional<std::string> suffix = items[at].value.decor().suffix;
  entries_.erase(at);
  if (was_last && !items.empty()) items.back().value.decor().suffix = std::move(suffix);
  return true;
}

InlineEntry& InlineTable::append(InlineEntry&& entry) {
  size_t at = entries_.find(entry.key.name);
  // Replaces key, value, dotted prefix and position together.
  if (at != entries_.npos) return entries_.items()[at] = std::move(entry);
  return entries_.push(std::move(entry));
}

// Gives an empty table for a value that is not a date-time, else one entry under kDateTimeKey
// holding its text form.
InlineTable date_time_as_table(const Value& value) {
  InlineTable table;
  if (const DateTime* when = value.as_date_time())
    table.insert(Key(std::string(kDateTimeKey)), Value::string(when->to_string()));
  return table;
}

}  // namespace marlinth::toml
