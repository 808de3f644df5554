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
    if (value > int64_t{1} << 32) return std::nullopt;  // far outside either way
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<Mark> prompt_mark(std::span<const std::string_view> params) {
  if (params.size() < 2) return std::nullopt;
  const std::string_view letter = params[1];
  std::span<const std::string_view> rest = params.subspan(2);
  // Each kind is made in its place: a kind made apart and copied in is
  // written in pieces and read back whole, which stalls the processor.
  mark::Prompt prompt;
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
      finished.exit_code = decimal_i32(rest.front());
      if (finished.exit_code) rest = rest.subspan(1);
    }
  } else {
    if (letter.empty() || !base::is_valid_utf8(letter)) return std::nullopt;
    size_t pos = 0;
    const char32_t cp = base::next_char(letter, pos);
    if (pos != letter.size()) return std::nullopt;
    prompt.kind = prompt_kind::Other{cp};
  }
  for (const std::string_view param : rest) prompt.params.push_back(base::utf8_lossy(param));
  return prompt;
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

std::optional<Mark> parse_mark(std::span<const std::string_view> params) {
  if (params.empty()) return std::nullopt;
  const std::string_view number = params.front();
  if (number == "133") return prompt_mark(params);
  if (number == "7") {
    if (params.size() < 2) return std::nullopt;
    return mark::WorkingDirectory{base::utf8_lossy(join(params.subspan(1)))};
  }
  if (number == "9") {
    if (params.size() >= 2 && params[1] == "9") return path_mark(params);
    return notification(9, params);
  }
  if (number == "99") return notification(99, params);
  if (number == "777") return notification(777, params);
  if (number == "7501") {
    auto report = parse_report(join(params.subspan(1)));
    if (!report) return std::nullopt;
    return mark::ProgramStatus{std::move(*report)};
  }
  return std::nullopt;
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
  if (!base::is_valid_utf8(path)) return std::nullopt;
  const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() > 2 && path[0] == '/' && is_letter(path[1]) && path[2] == ':') path.erase(0, 1);
  return std::pair{std::move(host), std::move(path)};
}

std::string path_to_file_url(std::string_view path) {
  std::string url = "file://";
  if (path.empty() || (path.front() != '/' && path.front() != '\\')) url.push_back('/');
  for (char raw : path) {
    const char c = raw == '\\' ? '/' : raw;
    if (is_unreserved(c)) {
      url.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      url.push_back('%');
      base::append_hex_byte(url, byte, base::HexCase::Upper);
    }
  }
  return url;
}

}  // namespace marlinth::core
