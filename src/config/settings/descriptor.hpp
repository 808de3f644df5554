#pragma once
// Descriptor tables: every settings record says once what it holds.
//
// Each record type (`Config`, every section, every list entry, `Keys`) carries
//   static constexpr RecordInfo info;      its name and unknown-key policy
//   static const auto& fields();           its table, in declaration order
// and every reader, writer, catalog and schema walks that table with
// `for_each_field`. A table row names the TOML key, the member, the default per
// platform (absent: a record field takes its record's defaults, anything else
// its empty value), the bounds, whether the key is left out while empty, and
// room for the schema's texts. An example, the `cursor` section:
//
//   struct Cursor {                                  // sections_look.hpp
//     CursorStyle style{};
//     bool blink = false;
//     uint32_t blink_fade = 0;
//     static constexpr RecordInfo info{"Cursor", UnknownKeys::Skip};
//     static const auto& fields();
//   };
//
//   inline const auto& Cursor::fields() {            // sections_look_fields.hpp
//     static const auto table = std::tuple{
//         field("style", &Cursor::style, CursorStyle::Flame),
//         field("blink", &Cursor::blink, false),
//         field("blink_fade", &Cursor::blink_fade, 900U).range(0, 2000),
//     };
//     return table;
//   }
//
// The tables are defined in headers of their own, gathered by
// config_fields.hpp, as building their types is most of what including a
// record costs: only the library's walkers include them, and every walk over
// a record is compiled once there (config.hpp's MARLINTH_SETTINGS_RECORDS).
//
// Schema texts are added to a row with `.notes({.title = "...", ...})`. Every
// row, `Field` or the key actions' `KeyField`, offers `name`, `get(record)`,
// `default_for(platform)`, `bounds`, `presence` and `schema`.
//
// A value-initialised record (`Cursor{}`) is its empty value, which is what a
// list entry starts from; a section's defaults come from `defaults_for<T>()`.
// `fields()` has a deduced type, so code that walks a record's table sees its
// definition first. Enumerations describe their words
// with an `EnumTable` specialisation.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "config/settings/platform.hpp"
#include "config/settings/value_types.hpp"

namespace marlinth::config {

class Node;
struct NodeEntry;
struct ReadError;

// The four readers of a record, declared in its class and defined in
// config/read/record_readers.cpp by walking its table (record_reader.hpp):
//   from_toml      one TOML item in whichever form it is written
//   match_field    a key's index in the table, or none
//   read_fields    the keyed form: a table's entries
//   read_elements  the positional form: an array's elements
#define MARLINTH_SETTINGS_READERS(Type)                                              \
  [[nodiscard]] static std::expected<Type, ReadError> from_toml(const Node& item);   \
  [[nodiscard]] static std::optional<std::size_t> match_field(std::string_view key); \
  [[nodiscard]] static std::expected<Type, ReadError> read_fields(                   \
      std::span<const NodeEntry> entries);                                           \
  [[nodiscard]] static std::expected<Type, ReadError> read_elements(std::span<const Node> elements)

// What the reader does with a key that names no field: sections skip it, list
// entries refuse it.
enum class UnknownKeys : uint8_t { Skip, Refuse };

// Whether a field is written while its value is empty (an empty list, an
// absent optional value). Left-out fields are also given no schema default.
enum class Presence : uint8_t { Always, OmitWhenEmpty };

// The texts and extension keywords the schema and the catalog show for a field,
// a record or an enumeration value. Empty texts and lists are not written.
struct SchemaNotes {
  std::string_view title{};
  std::string_view description{};
  std::string_view category{};
  std::string_view group{};
  std::vector<std::string_view> keywords{};
  std::optional<double> step{};
  std::string_view unit{};
  std::string_view placeholder{};
  std::vector<std::string_view> platforms{};
  std::string_view control{};
  std::optional<double> manual{};
  bool local = false;
  bool hidden = false;
  bool ai = false;
};

struct Bounds {
  std::optional<double> minimum;
  std::optional<double> maximum;
};

// The schema's texts of a record as a whole (its fields have their own).
struct RecordNotes {
  std::string_view title{};
  std::string_view description{};
  bool local = false;  // the whole record stays on each computer when settings sync
};

struct RecordInfo {
  std::string_view name;  // the type's name, as read errors show it ("struct Cursor")
  UnknownKeys unknown_keys = UnknownKeys::Skip;
  RecordNotes notes{};
};

// One word of an enumeration: the value's position in its table is its number.
struct EnumWord {
  std::string_view word;
  std::string_view description;  // for the schema's "oneOf"
};

// Specialised for every settings enumeration with
//   static constexpr std::string_view name;
//   static constexpr std::array<EnumWord, N> words;  in declaration order
// and, where the schema gives the type a text of its own,
//   static constexpr std::string_view description;
template <typename E>
struct EnumTable;

template <typename E>
concept SettingsEnum = std::is_enum_v<E> && requires {
  { EnumTable<E>::name } -> std::convertible_to<std::string_view>;
  EnumTable<E>::words;
};

template <SettingsEnum E>
constexpr std::string_view word_of(E value) {
  return EnumTable<E>::words[static_cast<std::size_t>(value)].word;
}

// The value whose word equals `word` byte for byte.
template <SettingsEnum E>
constexpr std::optional<E> enum_from_word(std::string_view word) {
  const auto& words = EnumTable<E>::words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].word == word) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Known by its `info` alone, so that the files without the tables tell records
// from other values the same way as those with them.
template <typename T>
concept SettingsRecord = requires {
  { T::info } -> std::convertible_to<RecordInfo>;
};

// One row of a record's table: a member of type T of record R.
template <typename R, typename T>
struct Field {
  using Record = R;
  using Value = T;

  std::string_view name;
  T R::*member;
  std::optional<PerPlatform<T>> defaults;
  Bounds bounds{};
  Presence presence = Presence::Always;
  SchemaNotes schema{};

  const T& get(const R& record) const { return record.*member; }
  T& get(R& record) const { return record.*member; }
  T default_for(Platform platform) const;

  Field range(double minimum, double maximum) && {
    bounds = Bounds{minimum, maximum};
    return std::move(*this);
  }
  Field omitted_when_empty() && {
    presence = Presence::OmitWhenEmpty;
    return std::move(*this);
  }
  Field notes(SchemaNotes texts) && {
    schema = std::move(texts);
    return std::move(*this);
  }
};

// A field whose default is its record's defaults (record fields) or its empty
// value (list entries' fields, lists of the root).
template <typename R, typename T>
Field<R, T> field(std::string_view name, T R::*member) {
  return Field<R, T>{name, member, std::nullopt};
}

template <typename R, typename T, typename D>
requires std::constructible_from<T, D> Field<R, T> field(std::string_view name, T R::*member,
                                                         D everywhere) {
  return Field<R, T>{name, member, PerPlatform<T>(T(std::move(everywhere)))};
}

template <typename R, typename T>
Field<R, T> field(std::string_view name, T R::*member, PerPlatform<T> defaults) {
  return Field<R, T>{name, member, std::move(defaults)};
}

// Calls fn(row) for each row of a table, in declaration order. A table is a
// tuple of `Field`s, or a range of rows of one type (the key actions).
template <typename Table, typename Fn>
void for_each_field(const Table& table, Fn&& fn) {
  if constexpr (requires { std::tuple_size<Table>::value; }) {
    std::apply([&](const auto&... row) { (fn(row), ...); }, table);
  } else {
    for (const auto& row : table) fn(row);
  }
}

// A record with every field at its default for `platform`.
template <SettingsRecord R>
R defaults_for(Platform platform = kBuildPlatform) {
  R record{};
  for_each_field(R::fields(),
                 [&](const auto& row) { row.get(record) = row.default_for(platform); });
  return record;
}

template <typename R, typename T>
T Field<R, T>::default_for(Platform platform) const {
  if (defaults) return defaults->on(platform);
  if constexpr (SettingsRecord<T>) {
    return defaults_for<T>(platform);
  } else {
    return T{};
  }
}

// What a field holds, which decides how it is read and written.
enum class ValueKind : uint8_t {
  Bool,
  U8,
  U16,
  U32,
  F32,
  Text,
  ThemeChoice,
  ThemeName,
  GridSize,
  Choice,  // a SettingsEnum
  TextList,
  TextMap,
  Record,      // a SettingsRecord
  RecordList,  // a list of SettingsRecords
  Optional,    // an optional of another kind
};

namespace detail {
template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

template <typename T>
consteval ValueKind kind_of() {
  if constexpr (std::is_same_v<T, bool>)
    return ValueKind::Bool;
  else if constexpr (std::is_same_v<T, uint8_t>)
    return ValueKind::U8;
  else if constexpr (std::is_same_v<T, uint16_t>)
    return ValueKind::U16;
  else if constexpr (std::is_same_v<T, uint32_t>)
    return ValueKind::U32;
  else if constexpr (std::is_same_v<T, float>)
    return ValueKind::F32;
  else if constexpr (std::is_same_v<T, std::string>)
    return ValueKind::Text;
  else if constexpr (std::is_same_v<T, config::ThemeChoice>)
    return ValueKind::ThemeChoice;
  else if constexpr (std::is_same_v<T, config::ThemeName>)
    return ValueKind::ThemeName;
  else if constexpr (std::is_same_v<T, config::GridSize>)
    return ValueKind::GridSize;
  else if constexpr (SettingsEnum<T>)
    return ValueKind::Choice;
  else if constexpr (std::is_same_v<T, std::vector<std::string>>)
    return ValueKind::TextList;
  else if constexpr (std::is_same_v<T, config::TextMap>)
    return ValueKind::TextMap;
  else if constexpr (SettingsRecord<T>)
    return ValueKind::Record;
  else if constexpr (IsVector<T>::value && SettingsRecord<typename T::value_type>)
    return ValueKind::RecordList;
  else if constexpr (IsOptional<T>::value)
    return ValueKind::Optional;
  else
    static_assert(sizeof(T) == 0, "not a settings value type");
}
}  // namespace detail

template <typename T>
inline constexpr ValueKind value_kind = detail::kind_of<T>();

// True when a field of this value would be left out under Presence::OmitWhenEmpty.
template <typename T>
requires detail::IsOptional<T>::value || requires(const T& v) {
  v.empty();
}
bool is_empty_value(const T& value) {
  if constexpr (detail::IsOptional<T>::value) {
    return !value.has_value();
  } else {
    return value.empty();
  }
}

}  // namespace marlinth::config
