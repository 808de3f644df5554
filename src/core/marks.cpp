/*
 * Turns the split parameters of a terminal control string into a Mark, and converts between paths
 * and file URLs. parse_mark chooses by the leading number and leaves the caller's mark empty when
 * nothing usable is found. Text that contained semicolons arrives in pieces, so join puts it back
 * together before it is interpreted. Directories end up as URLs on both routes: number 7 passes
 * its text on, while path_mark builds a URL through path_to_file_url.
 */
#include "core/marks.hpp"

#include "base/hex_digit.hpp"
#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "core/percent.hpp"

namespace marlinth::core {
namespace {

std::string join(std::span<const std::string_view> parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back(';');
    out.append(parts[i]);
  }
  return out;
}

// An optional sign, then one or more ASCII digits, within the i32 range.
std::optional<int32_t> decimal_i32(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Stopping here also keeps the int64_t from overflowing on a long run of digits.
    if (value > int64_t{1} << 32) return std::nullopt;  // far outside either way
  }
  // Negated before the range check, so that -2147483648 is accepted although its positive form
  // does not fit.
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// The one character `text` holds, when it holds exactly one and is UTF-8.
std::optional<char32_t> only_char(std::string_view text) {
  if (text.empty() || !base::is_valid_utf8(text)) return std::nullopt;
  size_t pos = 0;
  const char32_t cp = base::next_char(text, pos);
  // Bytes left after the first character mean there is more than one.
  if (pos != text.size()) return std::nullopt;
  return cp;
}

// The mark is made where the caller keeps it, and its kind where the mark
// keeps it: a value made apart and moved in is written in pieces and read
// back whole, which stalls the processor on every mark.
void prompt_mark(std::span<const std::string_view> params, std::optional<Mark>& mark) {
  if (params.size() < 2) return;
  const std::string_view letter = params[1];
  std::span<const std::string_view> rest = params.subspan(2);
  auto& prompt = std::get<mark::Prompt>(mark.emplace(std::in_place_type<mark::Prompt>));
  if (letter == "A") {
    prompt.kind.emplace<prompt_kind::PromptStart>();
  } else if (letter == "B") {
    prompt.kind.emplace<prompt_kind::CommandStart>();
  } else if (letter == "C") {
    prompt.kind.emplace<prompt_kind::OutputStart>();
  } else if (letter == "D") {
    // The exit code is read where it stands, so that the usual end mark
    // (D and a status) allocates no list of parameters.
    auto& finished = prompt.kind.emplace<prompt_kind::CommandFinished>();
    if (!rest.empty()) {
      // The status is taken out of rest only when it is a number: "D;1;x" gives exit code 1 and
      // parameter "x", while "D;x" gives no exit code and keeps "x" as a parameter.
      finished.exit_code = decimal_i32(rest.front());
      if (finished.exit_code) rest = rest.subspan(1);
    }
  } else if (const auto letter_char = only_char(letter)) {
    prompt.kind.emplace<prompt_kind::Other>(*letter_char);
  } else {
    // The mark was already made above, so an unusable letter has to undo it or the caller would
    // see an empty prompt mark.
    mark.reset();
    return;
  }
  for (const std::string_view param : rest) prompt.params.push_back(base::utf8_lossy(param));
}

std::optional<Mark> path_mark(std::span<const std::string_view> params) {
  const std::string joined = base::utf8_lossy(join(params.subspan(2)));
  std::string_view path = base::trim_white_space(joined);
  while (!path.empty() && path.front() == '"') path.remove_prefix(1);
  while (!path.empty() && path.back() == '"') path.remove_suffix(1);
  if (path.empty()) return std::nullopt;
  return mark::WorkingDirectory{path_to_file_url(path)};
}

mark::Notification notification(uint16_t osc, std::span<const std::string_view> params) {
  return {osc, base::utf8_lossy(join(params.subspan(1)))};
}

bool is_unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '/' || c == ':' || c == '_' || c == '~';
}

}  // namespace

void parse_mark(std::span<const std::string_view> params, std::optional<Mark>& mark) {
  // Clears what the caller's object held from an earlier call, since several paths below return
  // without assigning.
  mark.reset();
  if (params.empty()) return;
  const std::string_view number = params.front();
  if (number == "133") {
    prompt_mark(params, mark);
  } else if (number == "7") {
    if (params.size() >= 2)
      mark = mark::WorkingDirectory{base::utf8_lossy(join(params.subspan(1)))};
  } else if (number == "9") {
    // Number 9 has two uses: a second parameter of "9" announces a directory, anything else is a
    // notification.
    if (params.size() >= 2 && params[1] == "9") {
      mark = path_mark(params);
    } else {
      mark = notification(9, params);
    }
  } else if (number == "99") {
    mark = notification(99, params);
  } else if (number == "777") {
    mark = notification(777, params);
  } else if (number == "7501") {
    if (auto report = parse_report(join(params.subspan(1))))
      mark = mark::ProgramStatus{std::move(*report)};
  }
}

std::optional<std::pair<std::string, std::string>> parse_file_url(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (!url.starts_with(kScheme)) return std::nullopt;
  const std::string_view rest = url.substr(kScheme.size());
  const size_t slash = rest.find('/');
  std::string host(rest.substr(0, slash));
  std::string path = slash == std::string_view::npos
                         ? std::string("/")
                         : detail::percent_decode_bytes(rest.substr(slash));
  // Decoded bytes that are not UTF-8 reject the URL; replacing them would name a different path.
  if (!base::is_valid_utf8(path)) return std::nullopt;
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  // Drops the slash that a URL puts before a drive letter: "/C:/a b" becomes "C:/a b", while
  // "/home" stays as it is.
  if (path.size() > 2 && path[0] == '/' && is_letter(path[1]) && path[2] == ':') path.erase(0, 1);
  return std::pair{std::move(host), std::move(path)};
}

std::string path_to_file_url(std::string_view path) {
  std::string url = "file://";
  // A drive path needs a slash of its own, or "C:" would be read as the host.
  if (path.empty() || (path.front() != '/' && path.front() != '\\')) url.push_back('/');
  for (char raw : path) {
    const char c = raw == '\\' ? '/' : raw;
    if (is_unreserved(c)) {
      url.push_back(c);
    } else {
      // char may be signed, so bytes from 0x80 up go through unsigned char; "é" becomes %C3%A9.
      const auto byte = static_cast<unsigned char>(c);
      url.push_back('%');
      base::append_hex_byte(url, byte, base::HexCase::Upper);
    }
  }
  return url;
}

}  // namespace marlinth::core
