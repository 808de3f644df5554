/*
 * Moves one cursor over the input through whatever stands around values: blanks, comments, line
 * breaks and dotted keys. The whitespace steps hand back the exact slice they passed, which lets
 * decoration be written back byte for byte. Quoted keys go through the same decoders as string
 * values. A false result leaves the cursor where the failure was met, so scanning cannot go on
 * from there.
 */
#include "toml/scanner.hpp"

namespace marlinth::toml::detail {

namespace {

// ASCII only, and a dot is not included, so 3.14 in key position reads as two parts, 3 and 14.
bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

}  // namespace

bool Scanner::fail(TomlError kind, size_t begin, size_t end, std::string detail) {
  // The first failure is the one nearest the cause, so a caller may fail again while unwinding
  // without hiding it.
  if (!error_) error_ = ParseError{kind, Span{begin, end}, std::move(detail)};
  return false;
}

std::string_view Scanner::blanks() {
  size_t begin = pos_;
  while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  return text_.substr(begin, pos_ - begin);
}

bool Scanner::comment() {
  // At "#": runs to the line break. A CR is only allowed as part of CRLF.
  ++pos_;
  while (pos_ < text_.size()) {
    auto c = static_cast<unsigned char>(text_[pos_]);
    // The break is left unread because callers treat it differently: line_tail stops before it,
    // blanks_comments_newlines consumes it.
    if (c == '\n') return true;
    if (c == '\r') {
      if (peek_at(1) == '\n') return true;
      return fail_here(TomlError::ControlCharacter);
    }
    if (is_forbidden_control(c)) return fail_here(TomlError::ControlCharacter);
    ++pos_;
  }
  return true;
}

bool Scanner::blanks_comments_newlines(std::string_view& out) {
  size_t begin = pos_;
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\n') {
      ++pos_;
    } else if (c == '\r') {
      if (peek_at(1) != '\n') return fail_here(TomlError::ControlCharacter);
      pos_ += 2;
    } else if (c == '#') {
      if (!comment()) return false;
    } else {
      break;
    }
  }
  out = text_.substr(begin, pos_ - begin);
  return true;
}

bool Scanner::line_tail(std::string_view& out) {
  size_t begin = pos_;
  blanks();
  if (peek() == '#' && !comment()) return false;
  out = text_.substr(begin, pos_ - begin);
  return true;
}

bool Scanner::newline_or_end(std::string_view& out) {
  if (at_end()) {
    // An empty slice, unlike an unset newline, records that the last line had no break.
    out = {};
    return true;
  }
  if (peek() == '\n') {
    out = text_.substr(pos_, 1);
    ++pos_;
    return true;
  }
  if (peek() == '\r' && peek_at(1) == '\n') {
    out = text_.substr(pos_, 2);
    pos_ += 2;
    return true;
  }
  if (peek() == '\r') return fail_here(TomlError::ControlCharacter);
  return fail_here(TomlError::ExpectedNewline);
}

bool Scanner::key_path(std::vector<Key>& keys, std::string_view first_prefix, size_t max_parts) {
  keys.clear();
  std::string_view prefix = first_prefix;
  while (true) {
    Key& key = keys.emplace_back();
    key.decor.prefix.emplace(prefix);
    if (!simple_key(key)) return false;
    // Checked after simple_key so that the span exists: with max_parts 2, a.b.c fails on c.
    if (keys.size() > max_parts) return fail(TomlError::TooDeep, key.span->begin, key.span->end);
    // Blanks before a dot belong to the key on their left, those after it to the next key's
    // prefix.
    key.decor.suffix.emplace(blanks());
    if (peek() != '.') return true;
    ++pos_;
    prefix = blanks();
  }
}

bool Scanner::simple_key(Key& key) {
  size_t begin = pos_;
  char c = peek();
  if (c == '"') {
    if (peek_at(1) == '"' && peek_at(2) == '"') return fail_here(TomlError::InvalidKey);
    if (!basic_string(key.name)) return false;
  } else if (c == '\'') {
    if (peek_at(1) == '\'' && peek_at(2) == '\'') return fail_here(TomlError::InvalidKey);
    if (!literal_string(key.name)) return false;
  } else {
    while (pos_ < text_.size() && is_bare_key_char(text_[pos_])) ++pos_;
    if (pos_ == begin) return fail_here(TomlError::InvalidKey);
    key.name.assign(text_.substr(begin, pos_ - begin));
    // repr stays unset here, which Key::style() reads as a bare key.
    key.span = Span{begin, pos_};
    return true;
  }
  key.repr.emplace(text_.substr(begin, pos_ - begin));
  key.span = Span{begin, pos_};
  return true;
}

}  // namespace marlinth::toml::detail
