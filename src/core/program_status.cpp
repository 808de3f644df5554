/*
 * Checks a status payload in two passes. `parse_report` first splits it into pairs and remembers
 * the last accepted value of each known key in `Fields`, then validates those values, so a bad
 * value that a later pair replaced does no harm. Some faults reject the whole report and others
 * lose just one field. `Fields` holds views into the payload; the finished `Report` owns copies.
 */
#include "core/program_status.hpp"

#include <array>

#include "base/base64.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace marlinth::core {
namespace {

bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view trim_ascii_space(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_alnum(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Characters of ids and app names.
bool is_name_char(char c) {
  return is_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_';
}

// Admits '=' so that padded Base64 gets through; the pair itself is split at the first '=' only.
// App names and ids face the narrower `is_name_char` later.
bool is_value_char(char c) {
  return is_alnum(c) || c == '+' || c == ',' || c == '-' || c == '.' || c == '/' || c == '=' ||
         c == '_';
}

// An empty key passes too, but it matches no slot in `Fields::remember` and so has no effect.
bool is_key(std::string_view key) {
  for (char c : key) {
    if (c < 'a' || c > 'z') return false;
  }
  return true;
}

bool is_value(std::string_view value) {
  for (char c : value) {
    if (!is_value_char(c)) return false;
  }
  return true;
}

// An empty result has two meanings, told apart by `known`: true for "clear", false for an unknown
// word, which makes `parse_report` reject the report.
std::optional<ProgramState> state_word(std::string_view word, bool& known) {
  known = true;
  if (word == "idle") return ProgramState::Idle;
  if (word == "working") return ProgramState::Working;
  if (word == "blocked") return ProgramState::Blocked;
  if (word == "done") return ProgramState::Done;
  if (word == "error") return ProgramState::Error;
  if (word != "clear") known = false;
  return std::nullopt;
}

std::optional<BlockedKind> kind_word(std::string_view word) {
  if (word == "permission") return BlockedKind::Permission;
  if (word == "question") return BlockedKind::Question;
  if (word == "auth") return BlockedKind::Auth;
  return std::nullopt;
}

// Three digits at most keep `n` below 1000, so it cannot overflow. "007" gives 7 and "101" gives
// nothing.
std::optional<uint8_t> progress_value(std::string_view value) {
  if (value.empty() || value.size() > 3) return std::nullopt;
  unsigned n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (n > 100) return std::nullopt;
  return static_cast<uint8_t>(n);
}

// The range from U+200B includes the zero-width joiner, so joined emoji fall apart into their
// separate parts.
bool is_invisible(char32_t cp) {
  return cp == 0x061C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xE0000 && cp <= 0xE007F);
}

bool is_blank(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (!base::is_white_space(base::next_char(text, pos))) return false;
  }
  return true;
}

// The values remembered for the keys a report reads; the last accepted pair wins.
struct Fields {
  std::optional<std::string_view> state, id, app, kind, progress, title, msg;

  void remember(std::string_view key, std::string_view value) {
    const std::array<std::pair<std::string_view, std::optional<std::string_view>*>, 7> slots{{
        {"state", &state},
        {"id", &id},
        {"app", &app},
        {"kind", &kind},
        {"progress", &progress},
        {"title", &title},
        {"msg", &msg},
    }};
    for (auto& [name, slot] : slots) {
      if (key == name) *slot = value;
    }
  }
};

}  // namespace

std::string_view describe(TextFieldError error) {
  switch (error) {
    case TextFieldError::TooLong:
      return "the encoded text is too long";
    case TextFieldError::BadCharacter:
      return "the encoded text holds a character outside Base64";
    case TextFieldError::BadPadding:
      return "the Base64 padding is malformed";
    case TextFieldError::BadLength:
      return "the Base64 text has an impossible length";
    case TextFieldError::NotBase64:
      return "the text is not Base64";
    case TextFieldError::DecodedTooLong:
      return "the decoded text is too long";
    case TextFieldError::NotUtf8:
      return "the decoded text is not UTF-8";
    case TextFieldError::ControlCharacter:
      return "the decoded text holds a control character";
  }
  // Reached only by a value that is not one of the enumerators.
  return "unknown text field error";
}

std::optional<Report> parse_report(std::string_view payload) {
  if (payload.size() > kMaxReportPayload) return std::nullopt;
  Fields fields;
  size_t start = 0;
  // `<=` lets an empty last part through, which is skipped for want of a '='. After the last part
  // `start` is one past the size, which ends the loop: for "state=done", `end` is 10 and `start`
  // becomes 11.
  while (start <= payload.size()) {
    size_t end = payload.find(':', start);
    if (end == std::string_view::npos) end = payload.size();
    const std::string_view part = payload.substr(start, end - start);
    start = end + 1;
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim_ascii_space(part.substr(0, eq));
    const std::string_view value = trim_ascii_space(part.substr(eq + 1));
    // Tested before the characters, so an overlong key rejects the report even when `is_key` would
    // merely have skipped the pair.
    if (key.size() > kMaxReportKey) return std::nullopt;
    // A skipped pair leaves an earlier value in place: "state=done:state=a!b" still reads as done.
    if (!is_key(key) || !is_value(value)) continue;
    fields.remember(key, value);
  }

  if (!fields.state) return std::nullopt;
  Report report;
  bool known = false;
  // The state is required, but may end up absent: "state=clear" gives a report without one,
  // whereas a payload with no state pair is refused.
  report.state = state_word(*fields.state, known);
  if (!known) return std::nullopt;

  if (fields.id) {
    report.id = valid_status_id(*fields.id);
    if (!report.id) return std::nullopt;
  }
  if (fields.app) {
    // Length and characters are treated differently: an overlong name rejects the report, while
    // one holding a '/' is just left out.
    if (fields.app->size() > kMaxAppName) return std::nullopt;
    if (valid_app_name(*fields.app)) report.app = std::string(*fields.app);
  }
  if (fields.title) {
    // Failure and absence differ here: a decoding error rejects the report, while a blank title
    // succeeds and leaves the field empty.
    auto title = decode_text_field(*fields.title, kMaxTitleEncoded, kMaxTitleDecoded);
    if (!title) return std::nullopt;
    report.title = std::move(*title);
  }
  if (fields.msg) {
    auto message = decode_text_field(*fields.msg, kMaxMessageEncoded, kMaxMessageDecoded);
    if (!message) return std::nullopt;
    report.message = std::move(*message);
  }
  // An unknown kind, or a kind sent with another state, is dropped and the report stands.
  if (report.state == ProgramState::Blocked && fields.kind) report.kind = kind_word(*fields.kind);
  if ((report.state == ProgramState::Working || report.state == ProgramState::Blocked) &&
      fields.progress) {
    report.progress = progress_value(*fields.progress);
  }
  return report;
}

// The checks run in a fixed order: the encoded length first, to bound the work, then the Base64
// form, then the decoded size, and UTF-8 before the control character scan, which needs valid
// text.
std::expected<std::optional<std::string>, TextFieldError> decode_text_field(std::string_view value,
                                                                            size_t max_encoded,
                                                                            size_t max_decoded) {
  if (value.size() > max_encoded) return std::unexpected(TextFieldError::TooLong);
  // Without padding `find` gives `npos`, which `min` turns into the full length. "aGk=" splits
  // into body "aGk" and padding "=".
  const size_t eq = std::min(value.find('='), value.size());
  const std::string_view body = value.substr(0, eq);
  for (char c : body) {
    if (!base::is_base64_char(c)) return std::unexpected(TextFieldError::BadCharacter);
  }
  const std::string_view padding = value.substr(eq);
  if (padding.size() > 2 || padding.find_first_not_of('=') != std::string_view::npos) {
    return std::unexpected(TextFieldError::BadPadding);
  }
  // One character left over after groups of four carries only 6 bits, less than a byte. Padding
  // may be missing, but if present it must complete a group: "aGk" and "aGk=" pass, "aGk==" does
  // not.
  if (body.size() % 4 == 1 || (!padding.empty() && value.size() % 4 != 0)) {
    return std::unexpected(TextFieldError::BadLength);
  }
  auto decoded = base::base64_decode(body, base::Base64Rules::Lenient);
  if (!decoded) return std::unexpected(TextFieldError::NotBase64);
  if (decoded->size() > max_decoded) return std::unexpected(TextFieldError::DecodedTooLong);
  if (!base::is_valid_utf8(*decoded)) return std::unexpected(TextFieldError::NotUtf8);
  if (has_control_char(*decoded)) return std::unexpected(TextFieldError::ControlCharacter);
  std::string text = strip_invisible(*decoded);
  // Tested after stripping, so a text made only of invisible characters counts as blank.
  if (is_blank(text)) return std::optional<std::string>{};
  return std::optional<std::string>{std::move(text)};
}

std::optional<std::string> valid_status_id(std::string_view value) {
  if (value.empty() || value.size() > kMaxStatusId) return std::nullopt;
  size_t segments = 0;
  size_t start = 0;
  while (true) {
    size_t end = value.find('/', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view segment = value.substr(start, end - start);
    // An empty segment fails, which rules out "/a", "a/" and "a//b".
    if (segment.empty() || segment.size() > kMaxStatusIdSegment) return std::nullopt;
    for (char c : segment) {
      if (!is_name_char(c)) return std::nullopt;
    }
    if (++segments > kMaxStatusIdSegments) return std::nullopt;
    if (end == value.size()) break;
    start = end + 1;
  }
  return std::string(value);
}

// The length is not checked here; `parse_report` tests it against `kMaxAppName` first.
bool valid_app_name(std::string_view value) {
  if (value.empty()) return false;
  for (char c : value) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

// Works on characters, not bytes: U+00C5 is encoded as C3 85, and a byte test would take its 85
// for a control character.
bool has_control_char(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = base::next_char(text, pos);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;
  }
  return false;
}

std::string strip_invisible(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t cp = base::next_char(text, pos);
    if (is_invisible(cp)) continue;
    // The line and paragraph separators become spaces so that the words around them do not run
    // together.
    base::append_utf8(out, cp == 0x2028 || cp == 0x2029 ? U' ' : cp);
  }
  return out;
}

}  // namespace marlinth::core
