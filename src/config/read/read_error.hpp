#pragma once
// The failure of a settings reader, and the message forms every reader
// shares.
//
// A `ReadError` is made where a value fails, with its message and usually the
// span of the failing item; each keyed record on the way out puts its key in
// front of `key_path` (outermost first; array elements add nothing) and gives
// the error the value's span when it has none. Only the reader of a whole
// document attaches the document's text, for `display`.
//
// Message forms (users see them byte for byte):
//   invalid type: {found}, expected {what}
//   invalid value: {found}, expected {what}
//   unknown field `{key}`, expected {word list}
//   unknown field `{key}`, there are no fields
//   duplicate field `{word}`

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/read/node.hpp"
#include "toml/error.hpp"

namespace marlinth::config {

struct ReadError {
  std::string message;
  std::vector<std::string> key_path;
  std::optional<toml::Span> span;
  std::optional<std::string> document;

  // The TOML layer's display: the marked line when the document and a span
  // are known, else the message and the key path.
  std::string display() const;
};

template <typename T>
using ReadResult = std::expected<T, ReadError>;

inline std::unexpected<ReadError> read_failure(std::string message,
                                               std::optional<toml::Span> span = std::nullopt) {
  return std::unexpected(ReadError{std::move(message), {}, span, std::nullopt});
}

// How a message names a value it did not expect: "integer `5`",
// "floating point `2.0`", "boolean `true`", "string \"x\"", "sequence", "map"
// (tables and date-times), "Option value" (no value). A string is quoted as
// quoted_text.hpp says.
std::string describe_found(const Node& item);

std::unexpected<ReadError> invalid_type(const Node& item, std::string_view expected);
std::unexpected<ReadError> invalid_type(std::string_view found, std::string_view expected,
                                        std::optional<toml::Span> span);
std::unexpected<ReadError> invalid_value(const Node& item, std::string_view expected);

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string word_list(std::span<const std::string_view> words);

std::unexpected<ReadError> unknown_field(std::string_view key,
                                         std::span<const std::string_view> words,
                                         std::optional<toml::Span> span);
std::unexpected<ReadError> duplicate_field(std::string_view word, std::optional<toml::Span> span);

// Gives `error` the span when it has none yet.
void place_at(ReadError& error, std::optional<toml::Span> span);

}  // namespace marlinth::config
