#pragma once
// Program status reports: the OSC 7501 payload a program or coding agent sends
// to say what it is doing, checked field by field into a `Report`.
//
// The payload is ':'-separated key=value pairs. A few faults reject the whole
// report (see `parse_report`); others skip one pair or drop one field. Nothing
// is ever answered to the program: a rejected report is simply not applied.
// Texts (title, msg) travel as Base64 and are checked after decoding, so what
// reaches a client is valid UTF-8 without control or invisible characters.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace marlinth::core {

enum class ProgramState : uint8_t { Idle = 0, Working = 1, Blocked = 2, Done = 3, Error = 4 };

// Why a blocked program waits.
enum class BlockedKind : uint8_t { Permission = 0, Question = 1, Auth = 2 };

struct Report {
  std::optional<ProgramState> state;  // absent: a clear
  std::optional<std::string> id;      // 1-8 '/'-separated segments
  std::optional<BlockedKind> kind;    // only with Blocked
  std::optional<uint8_t> progress;    // 0-100, only with Working or Blocked
  std::optional<std::string> app;
  std::optional<std::string> title;    // at most 192 bytes
  std::optional<std::string> message;  // at most 2048 bytes ("msg")

  friend bool operator==(const Report&, const Report&) = default;
};

// A payload longer than this is not a report: it bounds the work per sequence.
inline constexpr size_t kMaxReportPayload = 4087;
// Keys are short words; a longer one means the payload is not meant for us.
inline constexpr size_t kMaxReportKey = 16;
inline constexpr size_t kMaxAppName = 32;
inline constexpr size_t kMaxStatusId = 128;
inline constexpr size_t kMaxStatusIdSegments = 8;
inline constexpr size_t kMaxStatusIdSegment = 32;
inline constexpr size_t kMaxTitleEncoded = 256;
inline constexpr size_t kMaxTitleDecoded = 192;
inline constexpr size_t kMaxMessageEncoded = 2732;
inline constexpr size_t kMaxMessageDecoded = 2048;

// Why a Base64 text field rejects its report.
enum class TextFieldError {
  TooLong,
  BadCharacter,
  BadPadding,
  BadLength,
  NotBase64,
  DecodedTooLong,
  NotUtf8,
  ControlCharacter,
};
std::string_view describe(TextFieldError error);

std::optional<Report> parse_report(std::string_view payload);

// A Base64 text field: a rejection, or the text (absent when blank).
[[nodiscard]] std::expected<std::optional<std::string>, TextFieldError> decode_text_field(
    std::string_view value, size_t max_encoded, size_t max_decoded);

// The id when it keeps the id rules, else nothing.
std::optional<std::string> valid_status_id(std::string_view value);
bool valid_app_name(std::string_view value);

// Any character below U+0020 or from U+007F to U+009F (text must be UTF-8).
bool has_control_char(std::string_view text);
// Removes format and invisible characters that could disguise a text; U+2028
// and U+2029 become a space.
std::string strip_invisible(std::string_view text);

}  // namespace marlinth::core
