#pragma once
// Reading the keys of a TOML table of a theme, whichever way the table was
// written: a [header] table, dotted keys or an inline table.

#include <string>
#include <string_view>

#include "toml/table.hpp"
#include "toml/value.hpp"

namespace marlinth::config::detail {

// A table, or anything else read as a table without keys.
class Fields {
 public:
  explicit Fields(const toml::Table& table) : table_(&table) {}
  // Null, or an entry that is no table, gives a table without keys.
  explicit Fields(const toml::Item* item) {
    if (item == nullptr) return;
    if (const toml::Table* table = item->as_table()) {
      table_ = table;
    } else if (const toml::Value* value = item->as_value()) {
      inline_ = value->as_inline_table();
    }
  }

  // The table under `key`, whichever way it was written.
  Fields table(std::string_view key) const {
    if (table_ != nullptr) return Fields(table_->get(key));
    Fields nested;
    if (const toml::Value* v = inline_ == nullptr ? nullptr : inline_->get(key)) {
      nested.inline_ = v->as_inline_table();
    }
    return nested;
  }

  bool has(std::string_view key) const {
    return (table_ != nullptr && table_->contains(key)) ||
           (inline_ != nullptr && inline_->contains(key));
  }

  // The key's value; null when absent or a table of its own.
  const toml::Value* value(std::string_view key) const {
    if (table_ != nullptr) {
      const toml::Item* item = table_->get(key);
      return item == nullptr ? nullptr : item->as_value();
    }
    return inline_ == nullptr ? nullptr : inline_->get(key);
  }

  const std::string* string(std::string_view key) const {
    const toml::Value* v = value(key);
    return v == nullptr ? nullptr : v->as_string();
  }

 private:
  Fields() = default;

  const toml::Table* table_ = nullptr;
  const toml::InlineTable* inline_ = nullptr;
};

}  // namespace marlinth::config::detail
