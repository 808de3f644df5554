#pragma once
// Readers of single settings values: booleans, texts, unsigned whole numbers
// of 8, 16 and 32 bits, 32-bit floats, maps of texts, enumeration words and
// the three value types of value_types.hpp.
//
// Each accepts exactly its TOML kinds and refuses anything else with
// "invalid type: {}, expected {}" (the expectation names the reader: "a
// boolean", "a string", "u8", "u16", "u32", "f32", "a map"); a whole number
// outside its width gives "invalid value: {}, expected {}". Every failure is
// placed at the item unless it names a more precise place (a map's value, a
// word written as a table key).

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/read/node.hpp"
#include "config/read/read_error.hpp"
#include "config/settings/descriptor.hpp"
#include "config/settings/theme_auto.hpp"
#include "config/settings/value_types.hpp"

namespace marlinth::config {

[[nodiscard]] ReadResult<bool> read_bool(const Node& item);
[[nodiscard]] ReadResult<std::string> read_string(const Node& item);
[[nodiscard]] ReadResult<float> read_f32(const Node& item);
[[nodiscard]] ReadResult<TextMap> read_text_map(const Node& item);

// A TOML integer from 0 to `maximum`; `expected` names the width in messages
// ("u8", "u16", "u32").
[[nodiscard]] ReadResult<uint64_t> read_whole_number(const Node& item, uint64_t maximum,
                                                     std::string_view expected);

template <typename T>
requires std::is_unsigned_v<T> ReadResult<T> read_unsigned(const Node& item) {
  static_assert(sizeof(T) <= 4);
  constexpr std::string_view expected = sizeof(T) == 1 ? "u8" : sizeof(T) == 2 ? "u16" : "u32";
  auto number = read_whole_number(item, std::numeric_limits<T>::max(), expected);
  if (!number) return std::unexpected(std::move(number.error()));
  return static_cast<T>(*number);
}

// The position of `text` among `words`, or the foreign-word failure
// "unknown variant `{}`, expected {}" (no span).
[[nodiscard]] ReadResult<size_t> match_word(std::string_view text,
                                            std::span<const std::string_view> words);

// An enumeration word, written as a string or as a table whose one key is the
// word and whose value is empty; the position of the word in `words`.
[[nodiscard]] ReadResult<size_t> read_word_index(const Node& item,
                                                 std::span<const std::string_view> words);

template <SettingsEnum E>
std::span<const std::string_view> words_of() {
  static const auto words = [] {
    std::array<std::string_view, EnumTable<E>::words.size()> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = EnumTable<E>::words[i].word;
    return out;
  }();
  return words;
}

template <SettingsEnum E>
[[nodiscard]] ReadResult<E> read_word(const Node& item) {
  auto index = read_word_index(item, words_of<E>());
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}

// "no theme is called {}; there's {}{}", without a span: the text quoted as
// quoted_text.hpp says, then "auto" when offered, then every known theme id.
ReadError no_such_theme_message(std::string_view text, ThemeAuto offer_auto);

}  // namespace marlinth::config
