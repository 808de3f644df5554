/*
 * Turns TOML failures into readable text: a fixed phrase for an error kind, a message with an
 * optional detail, and a display that quotes the source line with a marker under it. The message
 * starts from the phrase, and the base error carries that message alone. The display takes its
 * position from the line and column lookup, and the overload with optional arguments falls back to
 * the key path when text or span is absent. Nothing here keeps state between calls.
 */
#include "toml/error.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace marlinth::toml {

// There is no default case, so a compiler that checks enum switches can report an enumerator
// without a phrase. The return after the switch answers a number that matches no enumerator.
std::string_view describe(TomlError error) {
  switch (error) {
    case TomlError::UnexpectedCharacter:
      return "unexpected character";
    case TomlError::InvalidUtf8:
      return "invalid UTF-8";
    case TomlError::ControlCharacter:
      return "control characters are not allowed here";
    case TomlError::InvalidKey:
      return "invalid key";
    case TomlError::ExpectedEquals:
      return "expected `=` after the key";
    case TomlError::ExpectedValue:
      return "expected a value";
    case TomlError::ExpectedNewline:
      return "expected a line break after the value";
    case TomlError::InvalidString:
      return "invalid string";
    case TomlError::InvalidEscape:
      return "invalid escape sequence";
    case TomlError::InvalidInteger:
      return "invalid integer";
    case TomlError::IntegerOverflow:
      return "integer out of the 64-bit range";
    case TomlError::InvalidFloat:
      return "invalid float";
    case TomlError::InvalidDateTime:
      return "invalid date-time";
    case TomlError::InvalidArray:
      return "invalid array: expected `,` or `]`";
    case TomlError::InvalidInlineTable:
      return "invalid inline table: expected `,` or `}`";
    case TomlError::InvalidHeader:
      return "invalid table header";
    case TomlError::DuplicateKey:
      return "duplicate key";
    case TomlError::DuplicateTable:
      return "the table is defined twice";
    case TomlError::ExtendInlineTable:
      return "an inline table cannot be extended";
    case TomlError::ExtendStaticArray:
      return "an array value cannot be extended as an array of tables";
    case TomlError::ExtendDottedTable:
      return "a table defined by dotted keys cannot get a header";
    case TomlError::TooDeep:
      return "tables, arrays and inline tables nest too deep";
    case TomlError::NotRepresentable:
      return "the value cannot be written as TOML";
  }
  return "TOML error";
}

std::string ParseError::message() const {
  if (detail.empty()) return std::string(describe(kind));
  return fmt::format("{} `{}`", describe(kind), detail);
}

base::Error ParseError::to_error() const {
  return base::Error(message());
}

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so masking to the top two bits leaves 0x80.
bool is_continuation(unsigned char c) {
  return (c & 0xc0) == 0x80;
}

size_t count_chars(std::string_view text) {
  size_t count = 0;
  for (char c : text)
    if (!is_continuation(static_cast<unsigned char>(c))) ++count;
  return count;
}

}  // namespace

LineColumn line_column(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  // An offset equal to the text size has no byte to read, so the size is tested before indexing.
  while (offset > 0 && offset < text.size() &&
         is_continuation(static_cast<unsigned char>(text[offset])))
    --offset;
  std::string_view before = text.substr(0, offset);
  size_t line_start = before.rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
  return LineColumn{line, count_chars(before.substr(line_start)) + 1};
}

std::string display_error(std::string_view text, Span span, std::string_view message) {
  LineColumn at = line_column(text, span.begin);
  size_t begin = std::min(span.begin, text.size());
  size_t line_start = text.substr(0, begin).rfind('\n');
  line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
  size_t line_end = text.find('\n', line_start);
  if (line_end == std::string_view::npos) line_end = text.size();
  std::string_view line = text.substr(line_start, line_end - line_start);
  // With CRLF line endings the carriage return would otherwise end up inside the quoted line.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

  size_t marked_end = std::clamp(span.end, begin, line_start + line.size());
  // Carets count characters, not bytes, so a span over one two-byte character gets a single caret.
  size_t marks = std::max<size_t>(1, count_chars(text.substr(begin, marked_end - begin)));
  std::string number = std::to_string(at.line);
  std::string gutter(number.size(), ' ');
  return fmt::format("TOML parse error at line {}, column {}\n{} |\n{} | {}\n{} | {}{}\n{}\n",
                     at.line, at.column, gutter, number, line, gutter,
                     std::string(at.column - 1, ' '), std::string(marks, '^'), message);
}

std::string display_error(std::optional<std::string_view> text, std::optional<Span> span,
                          std::string_view message, std::span<const std::string> key_path) {
  if (text && span) return display_error(*text, *span, message);
  if (key_path.empty()) return std::string(message);
  return fmt::format("{} in `{}`", message, fmt::join(key_path, "."));
}

}  // namespace marlinth::toml
