// Integer and float tokens.
#include <charconv>
#include <cmath>
#include <limits>

#include "toml/scanner.hpp"

namespace marlinth::toml::detail {

namespace {

// Any radix other than 2, 8 and 10 is treated as hexadecimal, in either letter case.
bool is_digit_in(char c, int radix) {
  switch (radix) {
    case 2:
      return c == '0' || c == '1';
    case 8:
      return c >= '0' && c <= '7';
    case 10:
      return c >= '0' && c <= '9';
    default:
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
}

// Digits of one radix with single underscores between them; appends the
// digits to `clean`. Empty runs, leading, trailing or doubled underscores fail.
bool digits(std::string_view text, size_t& at, int radix, std::string& clean) {
  // On success `at` stands on the first character that is neither a digit nor an underscore, and
  // the caller decides whether that may follow. 1_000 appends 1000; 1__0 fails at the second
  // underscore, and 1_ fails at the end because last_digit is false.
  size_t begin = at;
  bool last_digit = false;
  while (at < text.size()) {
    char c = text[at];
    if (is_digit_in(c, radix)) {
      clean += c;
      last_digit = true;
    } else if (c == '_') {
      if (!last_digit) return false;
      last_digit = false;
    } else {
      break;
    }
    ++at;
  }
  return at > begin && last_digit;
}

// Expects a token that starts with a two-character prefix such as 0x, which is skipped unchecked.
// Leading zeros are fine here, unlike in decimal numbers.
bool radix_integer(std::string_view token, int radix, Value::Data& out, TomlError& error) {
  std::string clean;
  size_t at = 2;
  if (!digits(token, at, radix, clean) || at != token.size()) {
    error = TomlError::InvalidInteger;
    return false;
  }
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), magnitude, radix);
  // The digits are read as unsigned 64-bit and then limited to the signed maximum:
  // 0x7fffffffffffffff passes, while 0x8000000000000000 is an overflow and does not wrap to a
  // negative number.
  if (ec != std::errc() || end != clean.data() + clean.size() ||
      magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    error = TomlError::IntegerOverflow;
    return false;
  }
  out.emplace<int64_t>(static_cast<int64_t>(magnitude));
  return true;
}

}  // namespace

// Checks the grammar by hand while copying the token without underscores into `clean`, then lets
// from_chars convert it. `error` has a meaning only when the result is false, since it is also
// written on the way to a success.
bool parse_number(std::string_view token, Value::Data& out, TomlError& error) {
  std::string_view unsigned_part = token;
  bool has_sign = !token.empty() && (token[0] == '+' || token[0] == '-');
  bool negative = has_sign && token[0] == '-';
  if (has_sign) unsigned_part.remove_prefix(1);

  if (unsigned_part == "inf" || unsigned_part == "nan") {
    double v = unsigned_part == "inf" ? std::numeric_limits<double>::infinity()
                                      : std::numeric_limits<double>::quiet_NaN();
    out.emplace<double>(negative ? -v : v);
    return true;
  }
  // Signed prefixed numbers are not taken here: +0x10 goes on as a decimal, stops after the 0 and
  // is rejected as an invalid integer.
  if (!has_sign && token.size() > 1 && token[0] == '0' &&
      (token[1] == 'x' || token[1] == 'o' || token[1] == 'b')) {
    return radix_integer(token, token[1] == 'x' ? 16 : token[1] == 'o' ? 8 : 2, out, error);
  }

  std::string clean;
  // Only the minus is copied, because from_chars accepts no leading plus. Keeping the minus in the
  // digits also lets -9223372036854775808 through, whose magnitude alone would not fit.
  if (negative) clean += '-';
  size_t at = 0;
  const std::string_view t = unsigned_part;
  // Set ahead of the checks, so that the plain false returns below report the right kind; it
  // changes to InvalidFloat once a dot or exponent appears.
  error = TomlError::InvalidInteger;
  if (!digits(t, at, 10, clean)) return false;
  // No leading zeros: "0" alone, or "0." / "0e" for floats.
  if (t[0] == '0' && at > 1) return false;
  bool is_float = false;
  if (at < t.size() && t[at] == '.') {
    is_float = true;
    error = TomlError::InvalidFloat;
    clean += '.';
    ++at;
    if (!digits(t, at, 10, clean)) return false;
  }
  if (at < t.size() && (t[at] == 'e' || t[at] == 'E')) {
    is_float = true;
    error = TomlError::InvalidFloat;
    clean += 'e';
    ++at;
    // A plus is kept here, since from_chars does allow one in the exponent: 1_0.5e+0_3 becomes
    // 10.5e+03.
    if (at < t.size() && (t[at] == '+' || t[at] == '-')) clean += t[at++];
    if (!digits(t, at, 10, clean)) return false;
  }
  // Leftover characters, such as the x in 12x, make the whole token invalid.
  if (at != t.size()) return false;

  const char* first = clean.data();
  const char* last = clean.data() + clean.size();
  if (!is_float) {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last) {
      error = TomlError::IntegerOverflow;
      return false;
    }
    out.emplace<int64_t>(v);
    return true;
  }
  double v = 0;
  auto [end, ec] = std::from_chars(first, last, v);
  if (ec == std::errc::result_out_of_range) {
    // Too large rounds to infinity and too small to zero, as every reader does.
    bool huge = clean.find("e-") == std::string::npos;
    v = huge ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) v = -v;
  } else if (ec != std::errc() || end != last) {
    return false;
  }
  out.emplace<double>(v);
  return true;
}

}  // namespace marlinth::toml::detail
