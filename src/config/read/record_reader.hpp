#pragma once
// The readers of settings records, lists and values, walking each record's
// descriptor table (descriptor.hpp): one implementation for every section,
// list entry, `Keys` and `Config`.
//
// Forms of a record item:
//   table, inline table   keyed: each key matched with the table's words
//                         (exactly, case counts); an unknown key is skipped
//                         by a lenient record (UnknownKeys::Skip) and fails a
//                         strict one; a word met twice fails; every field not
//                         met takes the record's default
//   array, array of tables positional: element i is field i; fields past the
//                         last element take the default, elements past the
//                         last field are ignored
//   date-time             keyed over the TOML layer's one-entry table under
//                         its private key: a lenient record reads as its
//                         default, a strict one fails naming that key
//   anything else         "invalid type: {}, expected struct {Name}"
//
// Failures leave as made; each keyed form on the way out puts its key in
// front of the key path and gives the failure the value's span (else the
// key's) when it has none; from_toml then gives it the item's span.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "config/read/node.hpp"
#include "config/read/read_error.hpp"
#include "config/read/value_readers.hpp"
#include "config/settings/descriptor.hpp"
#include "toml/value.hpp"

namespace marlinth::config {

template <typename T>
[[nodiscard]] ReadResult<T> read_value(const Node& item);

// A list of `T`, each element read with `T`'s reader; the first failing
// element fails the list. Tables and date-times are "map", not "a sequence".
template <typename T>
[[nodiscard]] ReadResult<std::vector<T>> read_list(const Node& item) {
  if (!item.is_array_like()) {
    const bool map_like = item.is_table_like() || item.kind() == toml::ItemKind::DateTime;
    return invalid_type(map_like ? "map" : describe_found(item), "a sequence", item.span());
  }
  std::vector<T> list;
  const std::vector<Node> elements = item.elements();
  list.reserve(elements.size());
  for (const Node& element : elements) {
    auto value = read_value<T>(element);
    if (!value) return std::unexpected(std::move(value.error()));
    list.push_back(std::move(*value));
  }
  return list;
}

// One step of a positional form: the next of `elements` read as a `T` (its
// failure placed at the element, no key added), or none when they are used
// up. Elements past the last field are never reached.
template <typename T>
std::optional<ReadResult<T>> next_value(std::span<const Node>& elements) {
  if (elements.empty()) return std::nullopt;
  const Node element = elements.front();
  elements = elements.subspan(1);
  return read_value<T>(element);
}

namespace detail {

template <SettingsRecord R>
std::size_t field_count() {
  std::size_t count = 0;
  for_each_field(R::fields(), [&](const auto&) { ++count; });
  return count;
}

template <SettingsRecord R>
const std::vector<std::string_view>& field_words() {
  static const std::vector<std::string_view> words = [] {
    std::vector<std::string_view> out;
    for_each_field(R::fields(), [&](const auto& row) { out.push_back(row.name); });
    return out;
  }();
  return words;
}

// Calls fn(row) for the row at `index`.
template <SettingsRecord R, typename Fn>
void with_field(std::size_t index, Fn&& fn) {
  std::size_t at = 0;
  for_each_field(R::fields(), [&](const auto& row) {
    if (at++ == index) fn(row);
  });
}

// Reads `item` into the field at `index` of `record`.
template <SettingsRecord R>
[[nodiscard]] std::optional<ReadError> read_into(R& record, std::size_t index, const Node& item) {
  std::optional<ReadError> failure;
  with_field<R>(index, [&](const auto& row) {
    using Value = std::remove_cvref_t<decltype(row.get(record))>;
    auto value = read_value<Value>(item);
    if (value) {
      row.get(record) = std::move(*value);
    } else {
      failure = std::move(value.error());
    }
  });
  return failure;
}

template <SettingsRecord R>
R finish(R record, const std::vector<bool>& filled) {
  const R defaults = defaults_for<R>(kBuildPlatform);
  std::size_t at = 0;
  for_each_field(R::fields(), [&](const auto& row) {
    if (!filled[at++]) row.get(record) = row.get(defaults);
  });
  return record;
}

template <SettingsRecord R>
std::optional<std::size_t> match_field(std::string_view key) {
  const auto& words = field_words<R>();
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == key) return i;
  }
  return std::nullopt;
}

template <SettingsRecord R>
[[nodiscard]] ReadResult<R> read_fields(std::span<const NodeEntry> entries) {
  R record{};
  std::vector<bool> filled(field_count<R>(), false);
  for (const NodeEntry& entry : entries) {
    const std::optional<std::size_t> index = match_field<R>(entry.key);
    if (!index) {
      if (R::info.unknown_keys == UnknownKeys::Skip) continue;
      return unknown_field(entry.key, field_words<R>(), entry.key_span);
    }
    if (filled[*index]) return duplicate_field(field_words<R>()[*index], entry.key_span);
    if (auto failure = read_into(record, *index, entry.value)) {
      place_at(*failure, entry.value.span() ? entry.value.span() : entry.key_span);
      failure->key_path.insert(failure->key_path.begin(), std::string(entry.key));
      return std::unexpected(std::move(*failure));
    }
    filled[*index] = true;
  }
  return finish(std::move(record), filled);
}

template <SettingsRecord R>
[[nodiscard]] ReadResult<R> read_elements(std::span<const Node> elements) {
  R record = defaults_for<R>(kBuildPlatform);
  std::optional<ReadError> failure;
  for_each_field(R::fields(), [&](const auto& row) {
    if (failure) return;
    using Value = std::remove_cvref_t<decltype(row.get(record))>;
    auto next = next_value<Value>(elements);
    if (!next) return;  // the rest keep their defaults
    if (*next) {
      row.get(record) = std::move(**next);
    } else {
      failure = std::move(next->error());
    }
  });
  if (failure) return std::unexpected(std::move(*failure));
  return record;
}

template <SettingsRecord R>
[[nodiscard]] ReadResult<R> from_toml(const Node& item) {
  ReadResult<R> result = [&]() -> ReadResult<R> {
    switch (item.kind()) {
      case toml::ItemKind::Table:
      case toml::ItemKind::InlineTable: {
        const std::vector<NodeEntry> entries = item.entries();
        return R::read_fields(entries);
      }
      case toml::ItemKind::Array:
      case toml::ItemKind::ArrayOfTables: {
        const std::vector<Node> elements = item.elements();
        return R::read_elements(elements);
      }
      case toml::ItemKind::DateTime:
        // The layer's table for a date-time holds only its private key.
        if (R::info.unknown_keys == UnknownKeys::Skip) return defaults_for<R>(kBuildPlatform);
        return unknown_field(toml::kDateTimeKey, field_words<R>(), item.span());
      case toml::ItemKind::None:
      case toml::ItemKind::String:
      case toml::ItemKind::Integer:
      case toml::ItemKind::Float:
      case toml::ItemKind::Boolean:
        break;
    }
    return invalid_type(item, "struct " + std::string(R::info.name));
  }();
  if (!result) place_at(result.error(), item.span());
  return result;
}

}  // namespace detail

// Reads one value of any settings value type.
template <typename T>
[[nodiscard]] ReadResult<T> read_value(const Node& item) {
  ReadResult<T> result = [&]() -> ReadResult<T> {
    if constexpr (std::is_same_v<T, bool>) {
      return read_bool(item);
    } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> ||
                         std::is_same_v<T, uint32_t>) {
      return read_unsigned<T>(item);
    } else if constexpr (std::is_same_v<T, float>) {
      return read_f32(item);
    } else if constexpr (std::is_same_v<T, std::string>) {
      return read_string(item);
    } else if constexpr (std::is_same_v<T, TextMap>) {
      return read_text_map(item);
    } else if constexpr (SettingsEnum<T>) {
      return read_word<T>(item);
    } else if constexpr (detail::IsOptional<T>::value) {
      auto inner = read_value<typename T::value_type>(item);
      if (!inner) return std::unexpected(std::move(inner.error()));
      return T(std::move(*inner));
    } else if constexpr (detail::IsVector<T>::value) {
      return read_list<typename T::value_type>(item);
    } else {
      // Records and the value types with a reader of their own.
      return T::from_toml(item);
    }
  }();
  if (!result) place_at(result.error(), item.span());
  return result;
}

}  // namespace marlinth::config
