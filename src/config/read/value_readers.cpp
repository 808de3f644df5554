/*
 * Converts single TOML items into plain settings values, or into a failure that says what was
 * expected. Each reader tests the item's kind before it takes the value out, and reports a
 * mismatch through the shared message builders. Enumeration words go through `read_word_index`,
 * which accepts two spellings and leaves the comparison to `match_word`. Failures made without a
 * span are placed by whichever caller knows the item.
 */
#include "config/read/value_readers.hpp"

#include <fmt/format.h>

#include "config/read/quoted_text.hpp"
#include "config/themes/theme_store.hpp"

namespace marlinth::config {
namespace {

// The TOML layer's name of a scalar kind, for "expected table, found {}".
std::string_view kind_name(toml::ItemKind kind) {
  // The only caller handles tables and arrays itself, so of the kinds grouped at the end just
  // `None` gets here, as "value".
  switch (kind) {
    case toml::ItemKind::String:
      return "string";
    case toml::ItemKind::Integer:
      return "integer";
    case toml::ItemKind::Float:
      return "float";
    case toml::ItemKind::Boolean:
      return "boolean";
    case toml::ItemKind::DateTime:
      return "datetime";
    case toml::ItemKind::None:
    case toml::ItemKind::Array:
    case toml::ItemKind::InlineTable:
    case toml::ItemKind::Table:
    case toml::ItemKind::ArrayOfTables:
      break;
  }
  return "value";
}

// The value under a word written as a table key must be empty.
[[nodiscard]] std::optional<ReadError> check_empty_word_value(const Node& value) {
  switch (value.kind()) {
    case toml::ItemKind::InlineTable:
    case toml::ItemKind::Table:
      if (value.entries().empty()) return std::nullopt;
      return read_failure("expected empty table", value.span()).error();
    // An empty array counts as empty too, though the message for a filled one speaks of a table.
    case toml::ItemKind::Array:
      if (value.elements().empty()) return std::nullopt;
      return read_failure("expected empty table", value.span()).error();
    case toml::ItemKind::ArrayOfTables:
      return read_failure("expected empty array", value.span()).error();
    case toml::ItemKind::String:
    case toml::ItemKind::Integer:
    case toml::ItemKind::Float:
    case toml::ItemKind::Boolean:
    case toml::ItemKind::DateTime:
    case toml::ItemKind::None:
      break;
  }
  return read_failure(fmt::format("expected table, found {}", kind_name(value.kind())),
                      value.span())
      .error();
}

}  // namespace

ReadResult<bool> read_bool(const Node& item) {
  if (item.kind() != toml::ItemKind::Boolean) return invalid_type(item, "a boolean");
  return item.boolean();
}

ReadResult<std::string> read_string(const Node& item) {
  if (item.kind() != toml::ItemKind::String) return invalid_type(item, "a string");
  return item.string();
}

// Integers are accepted as well, so 14 and 14.0 read the same. Precision is that of a 32-bit
// float: 16777217 becomes 16777216.
ReadResult<float> read_f32(const Node& item) {
  if (item.kind() == toml::ItemKind::Float) return static_cast<float>(item.floating());
  if (item.kind() == toml::ItemKind::Integer) return static_cast<float>(item.integer());
  return invalid_type(item, "f32");
}

ReadResult<uint64_t> read_whole_number(const Node& item, uint64_t maximum,
                                       std::string_view expected) {
  if (item.kind() != toml::ItemKind::Integer) return invalid_type(item, expected);
  const int64_t number = item.integer();
  // The sign is tested before the cast, since -1 would become 18446744073709551615 and pass a
  // maximum that large. The maximum is inclusive: for "u8", 255 passes and 256 fails.
  if (number < 0 || static_cast<uint64_t>(number) > maximum) return invalid_value(item, expected);
  return static_cast<uint64_t>(number);
}

ReadResult<TextMap> read_text_map(const Node& item) {
  // A date-time is refused here like any other non-table: handed over as the
  // layer's one-entry table it would become a variable named after the
  // layer's private key.
  if (!item.is_table_like()) return invalid_type(item, "a map");
  TextMap map;
  for (const NodeEntry& entry : item.entries()) {
    auto text = read_string(entry.value);
    if (!text) {
      // `read_string` has already used the value's span if it has one, so the key's span only
      // serves a value without.
      place_at(text.error(), entry.key_span);
      // Inserted at the front because outer records do the same later, which leaves the path
      // outermost first.
      text.error().key_path.insert(text.error().key_path.begin(), std::string(entry.key));
      return std::unexpected(std::move(text.error()));
    }
    map.insert_or_assign(std::string(entry.key), std::move(*text));
  }
  return map;
}

// The match is exact, so case counts. `read_word` casts the returned position straight to the
// enum, so the words must stand in the order of enumerators numbered from 0.
ReadResult<size_t> match_word(std::string_view text, std::span<const std::string_view> words) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == text) return i;
  }
  return read_failure(fmt::format("unknown variant `{}`, expected {}", text, word_list(words)));
}

// A word `dark` may be written as "dark" or as `{ dark = {} }`. A date-time is not table-like and
// ends in the last branch.
ReadResult<size_t> read_word_index(const Node& item, std::span<const std::string_view> words) {
  ReadResult<size_t> result;
  if (item.kind() == toml::ItemKind::String) {
    result = match_word(item.string(), words);
  } else if (item.is_table_like()) {
    const std::vector<NodeEntry> entries = item.entries();
    if (entries.empty()) {
      result = read_failure("wanted exactly 1 element, found 0 elements");
    } else if (entries.size() > 1) {
      result = read_failure("wanted exactly 1 element, more than 1 element");
    } else {
      result = match_word(entries[0].key, words);
      if (!result) {
        // An unknown word is placed at its key, which is more precise than the whole table; the
        // `place_at` at the end then changes nothing.
        place_at(result.error(), entries[0].key_span);
      } else if (auto not_empty = check_empty_word_value(entries[0].value)) {
        result = std::unexpected(std::move(*not_empty));
      }
    }
  } else {
    result = read_failure("wanted string or table");
  }
  if (!result) place_at(result.error(), item.span());
  return result;
}

// With "auto" offered and themes `a` and `b`, the ending reads: there's "auto" and a, b. The
// caller has to add the span.
ReadError no_such_theme_message(std::string_view text, ThemeAuto offer_auto) {
  std::string ids;
  for (const Theme* theme : list_themes()) {
    if (!ids.empty()) ids += ", ";
    ids += theme->id;
  }
  return read_failure(fmt::format("no theme is called {}; there's {}{}", printable_quoted(text),
                                  offer_auto == ThemeAuto::Offered ? "\"auto\" and " : "", ids))
      .error();
}

}  // namespace marlinth::config
