#pragma once
// Failures of the TOML layer, byte spans, and the display of a failure
// against the text it came from.
//
// Units: a `Span` is a half-open range of byte offsets into the parsed text.
// `LineColumn` counts both from 1; columns count characters (UTF-8 code
// points), not bytes, so a marker lines up under the character a user sees.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace marlinth::toml {

enum class TomlError {
  // Parse failures, each found at a byte offset.
  UnexpectedCharacter,
  InvalidUtf8,
  ControlCharacter,
  InvalidKey,
  ExpectedEquals,
  ExpectedValue,
  ExpectedNewline,
  InvalidString,
  InvalidEscape,
  InvalidInteger,
  IntegerOverflow,
  InvalidFloat,
  InvalidDateTime,
  InvalidArray,
  InvalidInlineTable,
  InvalidHeader,
  DuplicateKey,
  DuplicateTable,
  ExtendInlineTable,
  ExtendStaticArray,
  ExtendDottedTable,
  TooDeep,
  // Failures of building or editing a document in code.
  NotRepresentable,
};

std::string_view describe(TomlError error);

// A half-open byte range [begin, end) of the parsed text.
struct Span {
  size_t begin = 0;
  size_t end = 0;
  friend bool operator==(const Span&, const Span&) = default;
};

// The first failure of a parse: what went wrong, where, and an optional
// detail (the duplicated key, the character found) that completes the message.
struct ParseError {
  TomlError kind = TomlError::UnexpectedCharacter;
  Span span;
  std::string detail;

  // "duplicate key `a`", or the plain description when there is no detail.
  std::string message() const;
  // As a base error (message only, no position).
  base::Error to_error() const;
};

struct LineColumn {
  size_t line = 1;
  size_t column = 1;
};

// The line and column of a byte offset (offsets past the end count as the
// end; an offset inside a multi-byte character counts as that character).
LineColumn line_column(std::string_view text, size_t offset);

// The layer's own failure display:
//   TOML parse error at line {}, column {}
//     |
//   3 | key = "value
//     |       ^^^^^^
//   {message}
// The marker covers the span's part on its first line (at least one `^`).
std::string display_error(std::string_view text, Span span, std::string_view message);

// The display of a failure found while reading a parsed document's items:
// the display above when both the text and a span are known; otherwise the
// message, followed by " in `a.b`" (the key path joined by ".") when the
// path is not empty.
std::string display_error(std::optional<std::string_view> text, std::optional<Span> span,
                          std::string_view message, std::span<const std::string> key_path);

}  // namespace marlinth::toml
