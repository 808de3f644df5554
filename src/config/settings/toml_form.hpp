#pragma once
// Settings as TOML: values of the document model, a document, and the text
// laid out for people.
//
// Every record becomes an inline table walked from its descriptor table, in
// field order; enumerations become their words; 32-bit floats the double of
// the same value (a NaN without its sign); `GridSize` "auto" or an integer;
// maps inline tables in byte order of their names. Only absent optional values
// and fields marked Presence::OmitWhenEmpty while empty are left out; a
// default value is written like any other.
//
// The document keeps the sections as inline tables at the top level, the form
// lookups by dotted key use. The laid-out text turns them into header tables
// and the entry lists into arrays of tables (toml/layout.hpp).

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "config/settings/config.hpp"
#include "config/settings/descriptor.hpp"
#include "toml/table.hpp"
#include "toml/value.hpp"

namespace marlinth::config {

// The TOML value of a settings value; none for an absent optional value.
template <typename T>
std::optional<toml::Value> to_toml_value(const T& value) {
  constexpr ValueKind kind = value_kind<T>;
  if constexpr (kind == ValueKind::Bool) {
    return toml::Value::boolean(value);
  } else if constexpr (kind == ValueKind::U8 || kind == ValueKind::U16 || kind == ValueKind::U32) {
    return toml::Value::integer(static_cast<int64_t>(value));
  } else if constexpr (kind == ValueKind::F32) {
    const double number = value;
    return toml::Value::floating(std::isnan(number) ? std::fabs(number) : number);
  } else if constexpr (kind == ValueKind::Text) {
    return toml::Value::string(value);
  } else if constexpr (kind == ValueKind::ThemeChoice || kind == ValueKind::ThemeName) {
    return toml::Value::string(value.text);
  } else if constexpr (kind == ValueKind::GridSize) {
    if (value.kind == GridSizeKind::Auto) return toml::Value::string("auto");
    return toml::Value::integer(value.count);
  } else if constexpr (kind == ValueKind::Choice) {
    return toml::Value::string(std::string(word_of(value)));
  } else if constexpr (kind == ValueKind::TextList || kind == ValueKind::RecordList) {
    toml::Array array;
    array.values.reserve(value.size());
    for (const auto& element : value) array.values.push_back(*to_toml_value(element));
    return toml::Value::array(std::move(array));
  } else if constexpr (kind == ValueKind::TextMap) {
    toml::InlineTable table;
    for (const auto& [name, text] : value) table.insert(toml::Key(name), toml::Value::string(text));
    return toml::Value::inline_table(std::move(table));
  } else if constexpr (kind == ValueKind::Record) {
    toml::InlineTable table;
    for_each_field(T::fields(), [&](const auto& row) {
      const auto& member = row.get(value);
      if constexpr (requires { is_empty_value(member); }) {
        if (row.presence == Presence::OmitWhenEmpty && is_empty_value(member)) return;
      }
      if (auto converted = to_toml_value(member)) {
        table.insert(toml::Key(std::string(row.name)), std::move(*converted));
      }
    });
    return toml::Value::inline_table(std::move(table));
  } else {
    static_assert(kind == ValueKind::Optional);
    if (!value) return std::nullopt;
    return to_toml_value(*value);
  }
}

// Compiled once, in toml_form.cpp.
#define MARLINTH_SETTINGS_TOML_DECLARATION(Type) \
  extern template std::optional<toml::Value> to_toml_value<Type>(const Type& value);
MARLINTH_SETTINGS_RECORDS(MARLINTH_SETTINGS_TOML_DECLARATION)
#undef MARLINTH_SETTINGS_TOML_DECLARATION

// The inline table of a record (a section, an entry, `Keys`, `Config`).
template <SettingsRecord R>
toml::InlineTable to_toml(const R& record) {
  return std::move(*to_toml_value(record)->as_inline_table());
}

// The settings as a document whose root holds the top-level keys, sections as
// inline tables. Fails only for a text TOML cannot hold (invalid UTF-8).
[[nodiscard]] base::Result<toml::Document> to_document(const Config& config);

// The settings as text laid out for people: one header table per section,
// an array of tables per entry list.
[[nodiscard]] base::Result<std::string> try_to_toml_string(const Config& config);

// As try_to_toml_string, for settings known to be representable (defaults,
// settings that were read from TOML); a failure is a programming error.
std::string to_toml_string(const Config& config);

}  // namespace marlinth::config
