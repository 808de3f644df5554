/*
 * Turns reading failures into the text users see and builds the common ones. The builders here
 * word a message and hand it to `read_failure`, with `describe_found` naming the offending value
 * and `word_list` the accepted words. The error then travels outwards through the readers, where
 * `place_at` may still fill in a missing span, and `display` finally renders it. Floats get their
 * own spelling on the way, since a message must not show an exponent.
 */
#include "config/read/read_error.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "config/read/quoted_text.hpp"

namespace marlinth::config {
namespace {

// `shortest` without its exponent: fmt switches to "1e+20" or "1e-07" for
// very large or small numbers, while messages spell every float out in full
// ("100000000000000000000", "0.0000001"), as the settings file might.
std::string without_exponent(const std::string& shortest) {
  // Text without an exponent is already spelled out and goes back unchanged.
  const size_t e = shortest.find('e');
  if (e == std::string::npos) return shortest;
  std::string_view mantissa(shortest.data(), e);
  std::string sign;
  if (mantissa.starts_with('-')) {
    sign = "-";
    mantissa.remove_prefix(1);
  }
  std::string_view exponent_text = std::string_view(shortest).substr(e + 1);
  // `std::from_chars` accepts a minus but no plus. With the plus left on, the exponent would stay
  // 0 and "1e+20" would come out as "1".
  if (exponent_text.starts_with('+')) exponent_text.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  // The mantissa has one digit before its point.
  const int before_point = exponent + 1;
  // For "1.5e-07" the digits are "15" and `before_point` is -6, so six zeros follow "0." and the
  // result is "0.00000015".
  if (before_point <= 0) return sign + "0." + std::string(-before_point, '0') + digits;
  const auto whole = static_cast<size_t>(before_point);
  // For "1e+20" `before_point` is 21 and there is one digit, so 20 zeros are appended.
  if (whole >= digits.size()) return sign + digits + std::string(whole - digits.size(), '0');
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

// A float as messages show it: the shortest digits that read back the same,
// with ".0" on a whole number so it still reads as a float.
std::string float_text(double number) {
  // NaN and the infinities leave early, because the ".0" step below would turn "inf" into "inf.0".
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
  std::string text = without_exponent(fmt::format("{}", number));
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace

// `text` only views `document`, which this error owns; it stays empty when no document was
// attached.
std::string ReadError::display() const {
  std::optional<std::string_view> text;
  if (document) text = *document;
  return toml::display_error(text, span, message, key_path);
}

std::string describe_found(const Node& item) {
  switch (item.kind()) {
    case toml::ItemKind::None:
      return "Option value";
    case toml::ItemKind::String:
      return "string " + printable_quoted(item.string());
    case toml::ItemKind::Integer:
      return fmt::format("integer `{}`", item.integer());
    case toml::ItemKind::Float:
      return fmt::format("floating point `{}`", float_text(item.floating()));
    case toml::ItemKind::Boolean:
      return fmt::format("boolean `{}`", item.boolean());
    case toml::ItemKind::Array:
    case toml::ItemKind::ArrayOfTables:
      return "sequence";
    case toml::ItemKind::DateTime:
    case toml::ItemKind::InlineTable:
    case toml::ItemKind::Table:
      return "map";
  }
  // Reached only by a kind outside the enumerators. The switch has no default, so a compiler that
  // checks enum switches can point out a newly added kind.
  return "Option value";
}

std::unexpected<ReadError> invalid_type(std::string_view found, std::string_view expected,
                                        std::optional<toml::Span> span) {
  return read_failure(fmt::format("invalid type: {}, expected {}", found, expected), span);
}

std::unexpected<ReadError> invalid_type(const Node& item, std::string_view expected) {
  return invalid_type(describe_found(item), expected, item.span());
}

// For an item of an accepted kind whose content is refused, such as 300 for a "u8"; a wrong kind
// goes to `invalid_type`.
std::unexpected<ReadError> invalid_value(const Node& item, std::string_view expected) {
  return read_failure(fmt::format("invalid value: {}, expected {}", describe_found(item), expected),
                      item.span());
}

// An empty list would end as a bare "one of ", which is why `unknown_field` tests for no words
// before calling this.
std::string word_list(std::span<const std::string_view> words) {
  if (words.size() == 1) return fmt::format("`{}`", words[0]);
  if (words.size() == 2) return fmt::format("`{}` or `{}`", words[0], words[1]);
  std::string out = "one of ";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", words[i]);
  }
  return out;
}

std::unexpected<ReadError> unknown_field(std::string_view key,
                                         std::span<const std::string_view> words,
                                         std::optional<toml::Span> span) {
  if (words.empty())
    return read_failure(fmt::format("unknown field `{}`, there are no fields", key), span);
  return read_failure(fmt::format("unknown field `{}`, expected {}", key, word_list(words)), span);
}

std::unexpected<ReadError> duplicate_field(std::string_view word, std::optional<toml::Span> span) {
  return read_failure(fmt::format("duplicate field `{}`", word), span);
}

// The first span set wins. Readers call this from the inside out, so the innermost place is kept;
// passing no span leaves the error open for an outer caller to place.
void place_at(ReadError& error, std::optional<toml::Span> span) {
  if (!error.span) error.span = span;
}

}  // namespace marlinth::config
