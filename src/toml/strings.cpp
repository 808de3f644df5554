// Decoding of the four string forms.
#include "base/hex_digit.hpp"
#include "base/utf8.hpp"
#include "toml/scanner.hpp"

namespace marlinth::toml::detail {

// Decodes one escape and appends the result as UTF-8, leaving the cursor behind its last
// character.
bool Scanner::escape(std::string& decoded) {
  // At the backslash.
  size_t begin = pos_;
  char c = peek_at(1);
  pos_ += 2;
  switch (c) {
    case 'b':
      decoded += '\b';
      return true;
    case 't':
      decoded += '\t';
      return true;
    case 'n':
      decoded += '\n';
      return true;
    case 'f':
      decoded += '\f';
      return true;
    case 'r':
      decoded += '\r';
      return true;
    case 'e':
      decoded += '\x1b';
      return true;
    case '"':
      decoded += '"';
      return true;
    case '\\':
      decoded += '\\';
      return true;
    case 'x':
    case 'u':
    case 'U': {
      // The digit count is fixed by the letter, so \x414 is A followed by a plain 4.
      size_t digits = c == 'x' ? 2 : c == 'u' ? 4 : 8;
      char32_t cp = 0;
      for (size_t i = 0; i < digits; ++i) {
        int v = base::hex_digit_value(peek());
        // The span runs from the backslash up to the bad digit without including it: for \x4g it
        // covers \x4.
        if (v < 0) return fail(TomlError::InvalidEscape, begin, pos_);
        cp = cp * 16 + static_cast<char32_t>(v);
        ++pos_;
      }
      if (cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
        return fail(TomlError::InvalidEscape, begin, pos_);
      base::append_utf8(decoded, cp);
      return true;
    }
    default:
      // A backslash as the last byte puts pos_ one past the end, so the span is clamped to the
      // text.
      return fail(TomlError::InvalidEscape, begin, std::min(pos_, text_.size()));
  }
}

// Alternates between copying a run of ordinary bytes in one append and handling the byte that
// stopped it. It appends to decoded, so callers pass an empty string.
bool Scanner::basic_string(std::string& decoded) {
  size_t begin = pos_++;
  while (true) {
    size_t run = pos_;
    while (pos_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || is_forbidden_control(c)) break;
      ++pos_;
    }
    decoded.append(text_.substr(run, pos_ - run));
    if (at_end()) return fail(TomlError::InvalidString, begin, pos_);
    char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return true;
    }
    if (c == '\\') {
      if (!escape(decoded)) return false;
      continue;
    }
    // A line break means the closing quote is absent, so the error covers the string from its
    // opening quote instead of the single byte.
    if (c == '\n' || c == '\r') return fail(TomlError::InvalidString, begin, pos_);
    return fail_here(TomlError::ControlCharacter);
  }
}

bool Scanner::multi_line_basic_string(std::string& decoded) {
  size_t begin = pos_;
  pos_ += 3;
  // A line break right after the opening quotes is not part of the text.
  if (peek() == '\n') {
    ++pos_;
  } else if (peek() == '\r' && peek_at(1) == '\n') {
    pos_ += 2;
  }
  while (true) {
    size_t run = pos_;
    while (pos_ < text_.size()) {
      auto c = static_cast<unsigned char>(text_[pos_]);
      // A CR stops the run even in CRLF, because it needs a look at the next byte; a bare LF is
      // ordinary text.
      if (c == '"' || c == '\\' || (is_forbidden_control(c) && c != '\n')) break;
      ++pos_;
    }
    decoded.append(text_.substr(run, pos_ - run));
    if (at_end()) return fail(TomlError::InvalidString, begin, pos_);
    char c = text_[pos_];
    if (c == '"') {
      size_t quotes = 0;
      while (peek_at(quotes) == '"') ++quotes;
      // One or two quotes are text here, so they are copied and scanning goes on.
      if (quotes < 3) {
        decoded.append(quotes, '"');
        pos_ += quotes;
        continue;
      }
      // Up to two quotes may stand right before the closing three.
      if (quotes > 5) return fail(TomlError::InvalidString, pos_, pos_ + quotes);
      // The last three quotes of the run close the string and the rest is text: """a""""" ends in
      // a run of five and decodes to a"".
      decoded.append(quotes - 3, '"');
      pos_ += quotes;
      return true;
    }
    if (c == '\\') {
      // A backslash ending a line swallows the break and all whitespace after it.
      size_t look = pos_ + 1;
      while (look < text_.size() && (text_[look] == ' ' || text_[look] == '\t')) ++look;
      // Blanks may stand between the backslash and the break. Without a break behind them the
      // backslash goes to escape(), which refuses a blank as an escape letter.
      bool line_end = look < text_.size() &&
                      (text_[look] == '\n' ||
                       (text_[look] == '\r' && look + 1 < text_.size() && text_[look + 1] == '\n'));
      if (line_end) {
        pos_ = look;
        while (pos_ < text_.size()) {
          char w = text_[pos_];
          if (w == ' ' || w == '\t' || w == '\n') {
            ++pos_;
          } else if (w == '\r' && peek_at(1) == '\n') {
            pos_ += 2;
          } else {
            break;
          }
        }
        continue;
      }
      if (!escape(decoded)) return false;
      continue;
    }
    if (c == '\r' && peek_at(1) == '\n') {
      // The break is kept as written, so the decoded text holds CRLF where the input does.
      decoded += "\r\n";
      pos_ += 2;
      continue;
    }
    // What gets here is a forbidden control character, a CR without LF included.
    return fail_here(TomlError::ControlCharacter);
  }
}

// Nothing is decoded between single quotes, a backslash included, so the text is one slice of the
// input, assigned once the closing quote is found.
bool Scanner::literal_string(std::string& decoded) {
  size_t begin = pos_++;
  size_t run = pos_;
  while (pos_ < text_.size()) {
    auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '\'') {
      decoded.assign(text_.substr(run, pos_ - run));
      ++pos_;
      return true;
    }
    if (c == '\n' || c == '\r') return fail(TomlError::InvalidString, begin, pos_);
    if (is_forbidden_control(c)) return fail_here(TomlError::ControlCharacter);
    ++pos_;
  }
  return fail(TomlError::InvalidString, begin, pos_);
}

bool Scanner::multi_line_literal_string(std::string& decoded) {
  size_t begin = pos_;
  pos_ += 3;
  if (peek() == '\n') {
    ++pos_;
  } else if (peek() == '\r' && peek_at(1) == '\n') {
    pos_ += 2;
  }
  size_t run = pos_;
  while (pos_ < text_.size()) {
    auto c = static_cast<unsigned char>(text_[pos_]);
    if (c == '\'') {
      size_t quotes = 0;
      while (peek_at(quotes) == '\'') ++quotes;
      // Shorter quote runs are stepped over without copying, since they lie inside the slice taken
      // at the end.
      if (quotes < 3) {
        pos_ += quotes;
        continue;
      }
      if (quotes > 5) return fail(TomlError::InvalidString, pos_, pos_ + quotes);
      // Keeps all but the last three quotes of the run. For '''a'''' at offset 0, run is 3, pos_
      // is 4 and quotes is 4, so the length is 4 + 4 - 3 - 3 = 2, giving a'.
      decoded.assign(text_.substr(run, pos_ + quotes - 3 - run));
      pos_ += quotes;
      return true;
    }
    if (c == '\r') {
      if (peek_at(1) != '\n') return fail_here(TomlError::ControlCharacter);
      pos_ += 2;
      continue;
    }
    if (c != '\n' && is_forbidden_control(c)) return fail_here(TomlError::ControlCharacter);
    ++pos_;
  }
  return fail(TomlError::InvalidString, begin, pos_);
}

// Expects the cursor on a quote. Three quotes are tested for first, as """ would otherwise read as
// an empty string with a stray quote behind it.
bool Scanner::string_value(Value& out) {
  size_t begin = pos_;
  std::string decoded;
  bool ok;
  if (peek() == '"') {
    ok = peek_at(1) == '"' && peek_at(2) == '"' ? multi_line_basic_string(decoded)
                                                : basic_string(decoded);
  } else {
    ok = peek_at(1) == '\'' && peek_at(2) == '\'' ? multi_line_literal_string(decoded)
                                                  : literal_string(decoded);
  }
  if (!ok) return false;
  std::string_view raw = text_.substr(begin, pos_ - begin);
  // A basic string without escapes or tabs is what the writer would write.
  bool plain = raw[0] == '"' && raw.size() == decoded.size() + 2 &&
               decoded.find('\t') == std::string::npos && !raw.starts_with("\"\"\"");
  // The lengths expose escapes, as each is longer than what it decodes to: "ab" has 4 = 2 + 2
  // bytes and needs no repr, while "\n" has 4 against 1 + 2 and keeps it.
  if (!plain) out.repr_.emplace(raw);
  out.data_.emplace<std::string>(std::move(decoded));
  out.span_ = Span{begin, pos_};
  return true;
}

}  // namespace marlinth::toml::detail
