#pragma once
// Settings as JSON values, for the schema's defaults and theme lists.
//
// Every settings value converts by its kind: records to objects walked from
// their descriptor tables, enumerations to their words, 32-bit floats to the
// double of the same value (0.9f is 0.8999999761581421, 13.0 stays a float),
// non-finite floats to null, `GridSize` to "auto" or an unsigned integer. An
// object sorts its members by name (nlohmann::json's std::map), so a section
// lists its members alphabetically. A field marked Presence::OmitWhenEmpty is
// left out while empty (a profile's unset options, the root's empty lists);
// any other absent optional value is null. Nothing here can fail.

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "config/settings/config.hpp"
#include "config/settings/descriptor.hpp"

namespace marlinth::config {

template <typename T>
nlohmann::json to_json(const T& value) {
  constexpr ValueKind kind = value_kind<T>;
  if constexpr (kind == ValueKind::Bool) {
    return nlohmann::json(value);
  } else if constexpr (kind == ValueKind::U8 || kind == ValueKind::U16 || kind == ValueKind::U32) {
    return nlohmann::json(static_cast<uint64_t>(value));
  } else if constexpr (kind == ValueKind::F32) {
    if (!std::isfinite(value)) return nlohmann::json(nullptr);
    return nlohmann::json(static_cast<double>(value));
  } else if constexpr (kind == ValueKind::Text) {
    return nlohmann::json(value);
  } else if constexpr (kind == ValueKind::ThemeChoice || kind == ValueKind::ThemeName) {
    return nlohmann::json(value.text);
  } else if constexpr (kind == ValueKind::GridSize) {
    if (value.kind == GridSizeKind::Auto) return nlohmann::json("auto");
    return nlohmann::json(static_cast<uint64_t>(value.count));
  } else if constexpr (kind == ValueKind::Choice) {
    return nlohmann::json(word_of(value));
  } else if constexpr (kind == ValueKind::TextList || kind == ValueKind::RecordList) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& element : value) array.push_back(to_json(element));
    return array;
  } else if constexpr (kind == ValueKind::TextMap) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [name, text] : value) object[name] = text;
    return object;
  } else if constexpr (kind == ValueKind::Record) {
    nlohmann::json object = nlohmann::json::object();
    for_each_field(T::fields(), [&](const auto& row) {
      const auto& member = row.get(value);
      if constexpr (requires { is_empty_value(member); }) {
        if (row.presence == Presence::OmitWhenEmpty && is_empty_value(member)) return;
      }
      object[std::string(row.name)] = to_json(member);
    });
    return object;
  } else {
    static_assert(kind == ValueKind::Optional);
    if (!value) return nlohmann::json(nullptr);
    return to_json(*value);
  }
}

// Compiled once, in json_form.cpp.
#define MARLINTH_SETTINGS_JSON_DECLARATION(Type) \
  extern template nlohmann::json to_json<Type>(const Type& value);
MARLINTH_SETTINGS_RECORDS(MARLINTH_SETTINGS_JSON_DECLARATION)
#undef MARLINTH_SETTINGS_JSON_DECLARATION

}  // namespace marlinth::config
