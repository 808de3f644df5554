#pragma once
// The schema node of every settings value type, derived from the descriptor
// tables (config/settings/descriptor.hpp).
//
// `json_schema<T>(context)` is the node of a value of type T: a primitive, a
// list ("items" the element's node), the map of strings, the optional form of
// another node, a theme id, a grid size, an enumeration from its `EnumTable`,
// or a record walked row by row. A record's property is its field type's node
// with the row's texts, bounds, default and extension keywords set over it;
// the record's own texts come from its `RecordInfo`.
//
// A property's "default" is the field's value in its record's defaults for
// the build platform, as json_form.hpp writes it; a field that is left out of
// the written settings while empty gets none while its default is empty.
// Bounds are whole numbers and only set on numeric nodes, except on a grid
// size, whose "anyOf" has no "type" of its own.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "config/schema/schema_context.hpp"
#include "config/schema/theme_name_schema.hpp"
#include "config/settings/config.hpp"
#include "config/settings/descriptor.hpp"
#include "config/settings/json_form.hpp"

namespace marlinth::config {

template <typename T>
nlohmann::json json_schema(const SchemaContext& context);

namespace detail {

// "auto" or a whole number of cells.
nlohmann::json grid_size_node();

// The extension keywords ("x-...") and texts of one row.
void apply_notes(nlohmann::json& node, const SchemaNotes& notes);

// One word and its description, for `enumeration_node`.
struct WordText {
  std::string_view word;
  std::string_view description;
};

// Words with a description are "const" alternatives of a "oneOf"; a run of
// words without one shares a single "enum" alternative; when no word has a
// description the node is a plain string "enum".
nlohmann::json enumeration_node(std::span<const WordText> words, std::string_view description);

template <SettingsEnum E>
nlohmann::json enum_node() {
  constexpr auto& table = EnumTable<E>::words;
  std::array<WordText, table.size()> words{};
  for (std::size_t i = 0; i < table.size(); ++i) words[i] = {table[i].word, table[i].description};
  std::string_view description;
  if constexpr (requires { EnumTable<E>::description; }) description = EnumTable<E>::description;
  return enumeration_node(words, description);
}

template <typename Row, typename R>
using RowValue =
    std::remove_cvref_t<decltype(std::declval<const Row&>().get(std::declval<const R&>()))>;

template <typename R, typename Row>
void add_row(nlohmann::json& node, const Row& row, const SchemaContext& context) {
  using Value = RowValue<Row, R>;
  nlohmann::json property = json_schema<Value>(context);
  set_text(property, "title", row.schema.title);
  set_text(property, "description", row.schema.description);
  if (value_kind<Value> == ValueKind::GridSize || is_numeric_node(property)) {
    if (row.bounds.minimum) property["minimum"] = static_cast<int32_t>(*row.bounds.minimum);
    if (row.bounds.maximum) property["maximum"] = static_cast<int32_t>(*row.bounds.maximum);
  }
  Value fallback = row.default_for(kBuildPlatform);
  bool left_out = false;
  if constexpr (requires { is_empty_value(fallback); }) {
    left_out = row.presence == Presence::OmitWhenEmpty && is_empty_value(fallback);
  }
  if (!left_out) as_object_node(property)["default"] = to_json(fallback);
  apply_notes(property, row.schema);
  const bool required =
      context.contract() == SchemaContract::Writing && row.presence == Presence::Always;
  add_property(node, row.name, std::move(property),
               required ? PropertyNeed::Required : PropertyNeed::Optional);
}

template <SettingsRecord R>
nlohmann::json record_node(const SchemaContext& context) {
  nlohmann::json node = {{"type", "object"}};
  for_each_field(R::fields(), [&](const auto& row) { add_row<R>(node, row, context); });
  const RecordNotes& notes = R::info.notes;
  set_text(node, "title", notes.title);
  set_text(node, "description", notes.description);
  if (notes.local) node["x-local"] = true;
  // List entries refuse unknown keys when read, so the schema refuses them too.
  if (R::info.unknown_keys == UnknownKeys::Refuse) node["additionalProperties"] = false;
  return node;
}

}  // namespace detail

template <typename T>
nlohmann::json json_schema(const SchemaContext& context) {
  constexpr ValueKind kind = value_kind<T>;
  if constexpr (kind == ValueKind::Bool) {
    return boolean_node();
  } else if constexpr (kind == ValueKind::U8) {
    return uint8_node();
  } else if constexpr (kind == ValueKind::U16) {
    return uint16_node();
  } else if constexpr (kind == ValueKind::U32) {
    return uint32_node();
  } else if constexpr (kind == ValueKind::F32) {
    return float_node();
  } else if constexpr (kind == ValueKind::Text) {
    return string_subschema(context);
  } else if constexpr (kind == ValueKind::ThemeChoice) {
    return theme_name_schema(ThemeAuto::Offered);
  } else if constexpr (kind == ValueKind::ThemeName) {
    return theme_name_schema(ThemeAuto::NotOffered);
  } else if constexpr (kind == ValueKind::GridSize) {
    return detail::grid_size_node();
  } else if constexpr (kind == ValueKind::Choice) {
    return detail::enum_node<T>();
  } else if constexpr (kind == ValueKind::TextList || kind == ValueKind::RecordList) {
    return nlohmann::json{{"type", "array"},
                          {"items", json_schema<typename T::value_type>(context)}};
  } else if constexpr (kind == ValueKind::TextMap) {
    return nlohmann::json{{"type", "object"}, {"additionalProperties", string_subschema(context)}};
  } else if constexpr (kind == ValueKind::Record) {
    return detail::record_node<T>(context);
  } else {
    static_assert(kind == ValueKind::Optional);
    return nullable_node(json_schema<typename T::value_type>(context));
  }
}

// The records' nodes are compiled once, in type_schema.cpp.
#define MARLINTH_SETTINGS_SCHEMA_DECLARATION(Type) \
  extern template nlohmann::json json_schema<Type>(const SchemaContext& context);
MARLINTH_SETTINGS_RECORDS(MARLINTH_SETTINGS_SCHEMA_DECLARATION)
#undef MARLINTH_SETTINGS_SCHEMA_DECLARATION

}  // namespace marlinth::config
