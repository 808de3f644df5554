// Text forms chosen for keys, strings and numbers built in code.
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "toml/writer.hpp"

namespace marlinth::toml {

namespace {

// Control characters in the sense of the string form choice: below 0x20 but
// tab and line feed, and DEL.
bool is_control(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f;
}

struct Contents {
  bool double_quote = false;
  bool backslash = false;
  bool line_feed = false;
  bool control = false;
  bool single_quote = false;
  bool three_double_quotes = false;
  bool three_single_quotes = false;
};

Contents scan(std::string_view text) {
  Contents c;
  c.three_double_quotes = text.find("\"\"\"") != std::string_view::npos;
  c.three_single_quotes = text.find("'''") != std::string_view::npos;
  for (char ch : text) {
    auto u = static_cast<unsigned char>(ch);
    c.double_quote |= ch == '"';
    c.backslash |= ch == '\\';
    c.line_feed |= ch == '\n';
    c.single_quote |= ch == '\'';
    c.control |= is_control(u);
  }
  return c;
}

enum class Lines { Single, Multi };

// Escapes shared by both basic forms; line feeds and quotes depend on the form.
void append_basic(std::string& out, std::string_view text, Lines lines) {
  int quote_run = 0;
  for (char ch : text) {
    auto u = static_cast<unsigned char>(ch);
    if (ch != '"') quote_run = 0;
    switch (ch) {
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += lines == Lines::Single ? "\\n" : "\n";
        continue;
      case '"':
        if (lines == Lines::Single) {
          out += "\\\"";
        } else if (quote_run == 2) {
          // Two plain quotes, one escaped: never three in a row.
          out += "\\\"";
          quote_run = 0;
        } else {
          out += '"';
          ++quote_run;
        }
        continue;
      default:
        break;
    }
    if (is_control(u)) {
      out += fmt::format("\\u{:04X}", static_cast<unsigned>(u));
    } else {
      out += ch;
    }
  }
}

std::string single_basic(std::string_view text) {
  std::string out = "\"";
  append_basic(out, text, Lines::Single);
  out += '"';
  return out;
}

std::string multi_basic(std::string_view text, bool line_feed) {
  std::string out = "\"\"\"";
  if (line_feed) out += '\n';
  // Up to two plain quotes may stand before the closing three: TOML reads
  // them as part of the text.
  append_basic(out, text, Lines::Multi);
  out += "\"\"\"";
  return out;
}

std::string single_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '\'';
  out += text;
  out += '\'';
  return out;
}

bool is_bare(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string format_key(std::string_view name) {
  if (is_bare(name)) return std::string(name);
  Contents c = scan(name);
  // A line feed can only be written escaped in a key.
  if (c.control || c.line_feed) return single_basic(name);
  if ((c.double_quote || c.backslash) && !c.single_quote) return single_literal(name);
  return single_basic(name);
}

std::string format_string(std::string_view text) {
  Contents c = scan(text);
  if (!c.double_quote && !c.backslash && !c.line_feed && !c.control) return single_basic(text);
  if (!c.line_feed && !c.control && !c.single_quote) return single_literal(text);
  if (!c.control && !c.backslash && !c.three_double_quotes) return multi_basic(text, c.line_feed);
  if (c.control || c.three_single_quotes)
    return c.line_feed ? multi_basic(text, true) : single_basic(text);
  std::string out = "'''";
  if (c.line_feed) out += '\n';
  out += text;
  out += "'''";
  return out;
}

std::string format_one_line_string(std::string_view text) {
  if (text.find('\n') != std::string_view::npos) return single_basic(text);
  return format_string(text);
}

std::string format_integer(int64_t number) {
  return fmt::format("{}", number);
}

std::string format_float(double number) {
  if (std::isnan(number)) return std::signbit(number) ? "-nan" : "nan";
  if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
  if (number == 0) return std::signbit(number) ? "-0.0" : "0.0";
  // The shortest digits that read back to the same double, then written out
  // without an exponent.
  char buffer[64];
  auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
  std::string_view sci(buffer, static_cast<size_t>(end - buffer));
  bool negative = sci[0] == '-';
  if (negative) sci.remove_prefix(1);
  size_t e = sci.find('e');
  int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  std::string digits;
  for (char ch : sci.substr(0, e))
    if (ch != '.') digits += ch;
  // The value is 0.d1d2d3... * 10^(exponent + 1).
  int point = exponent + 1;
  std::string out = negative ? "-" : "";
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

}  // namespace marlinth::toml
