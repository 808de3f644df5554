#pragma once
// The parser's cursor over the input: whitespace, comments, line breaks,
// keys, and the scalar, string and compound values. Internal to the parser.
//
// Every function that can fail returns false after recording the first
// failure; later failures never overwrite it. The input has been checked to
// be UTF-8 before scanning starts, so byte checks suffice here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toml/error.hpp"
#include "toml/value.hpp"

namespace marlinth::toml::detail {

// Control characters TOML allows nowhere but as a tab (or a line break where
// line breaks are allowed).
inline bool is_forbidden_control(unsigned char c) {
  return (c < 0x20 && c != '\t') || c == 0x7f;
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::string_view text() const { return text_; }
  size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  char peek_at(size_t ahead) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  void advance(size_t count) { pos_ += count; }
  bool starts_with(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }

  bool fail(TomlError kind, size_t begin, size_t end, std::string detail = {});
  bool fail_here(TomlError kind) { return fail(kind, pos_, pos_ + (at_end() ? 0 : 1)); }
  std::optional<ParseError>& error() { return error_; }

  uint64_t next_position() { return next_position_++; }

  // Blanks (spaces and tabs).
  std::string_view blanks();
  // Blanks, comments and line breaks, as many as follow.
  bool blanks_comments_newlines(std::string_view& out);
  // Blanks and an optional comment, up to a line break or the end.
  bool line_tail(std::string_view& out);
  // The line break ("\n" or "\r\n") that must come here, or "" at the end.
  bool newline_or_end(std::string_view& out);

  // One key, dotted or not, with its decoration; the first key's prefix is
  // `first_prefix`. A key of more than `max_parts` parts is TooDeep, refused
  // at the first part too many before the rest is read.
  bool key_path(std::vector<Key>& keys, std::string_view first_prefix, size_t max_parts);

  // Nesting level of the container the next value goes into: arrays and
  // inline tables count on from there.
  size_t depth() const { return depth_; }
  void set_depth(size_t depth) { depth_ = depth; }

  // One value without decoration, its repr and span set.
  bool value(Value& out);

 private:
  bool comment();
  bool simple_key(Key& key);
  bool basic_string(std::string& decoded);
  bool multi_line_basic_string(std::string& decoded);
  bool literal_string(std::string& decoded);
  bool multi_line_literal_string(std::string& decoded);
  bool escape(std::string& decoded);
  bool string_value(Value& out);
  bool scalar(Value& out);
  bool array(Value& out);
  bool inline_table(Value& out);
  bool inline_entry(InlineTable& table);

  std::string_view text_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  uint64_t next_position_ = 1;
  std::optional<ParseError> error_;
};

// Decodes an integer or float token (sign, underscores, 0x/0o/0b prefixes,
// inf and nan); false when the token is not a valid TOML number.
bool parse_number(std::string_view token, Value::Data& out, TomlError& error);

// Offset of the first byte that is not part of well-formed UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF), or npos.
size_t first_invalid_utf8(std::string_view text);

}  // namespace marlinth::toml::detail
