#pragma once
// Desktop notifications and progress that programs ask for with OSC 9, 777
// and 99 (in chunks, possibly Base64), progress with OSC 9;4, and the reply to
// an OSC 99 capability query. Every text a program or client hands in for
// display goes through `clean_text`: no control or direction-override
// characters, bounded length.
//
// Partial OSC 99 notifications wait in a list the session owns, at most
// `kMaxPendingNotices`, oldest first, each text at most `kMaxPendingText` bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marlinth::core {

inline constexpr size_t kMaxNoticeTitleChars = 256;
inline constexpr size_t kMaxNoticeBodyChars = 2048;
inline constexpr size_t kMaxLabelChars = 500;
// A program that never finishes its chunks cannot grow the session's memory.
inline constexpr size_t kMaxPendingNotices = 4;
inline constexpr size_t kMaxPendingText = 8192;
inline constexpr size_t kMaxNoticeIdChars = 64;

struct Notice {
  std::string title;
  std::string body;
  friend bool operator==(const Notice&, const Notice&) = default;
};

struct PendingNotice {
  std::string id;
  std::string title;
  std::string body;
  friend bool operator==(const PendingNotice&, const PendingNotice&) = default;
};

enum class ProgressKind : uint8_t { Normal = 0, Indeterminate = 1, Error = 2, Paused = 3 };

struct ProgressReport {
  ProgressKind kind = ProgressKind::Normal;
  std::optional<uint8_t> percent;
  friend bool operator==(const ProgressReport&, const ProgressReport&) = default;
};

enum class NewlinePolicy { Keep, ToSpace };

std::optional<Notice> parse_notification(std::vector<PendingNotice>& pending, uint16_t osc,
                                         std::string_view payload);
// A notice from a client's title and body; nothing when both clean to empty.
std::optional<Notice> notice(std::string_view title, std::string_view body);
// Bytes to write back to the program for an OSC 99 query.
std::optional<std::string> notification_query_reply(uint16_t osc, std::string_view payload);
std::string clean_text(std::string_view text, size_t max_chars, NewlinePolicy newlines);
std::pair<std::string, uint64_t> clean_label(uint64_t block, std::string_view label);
std::string filter_notice_id(std::string_view value);

// Outer nothing: not a progress report. Inner nothing: the progress is cleared.
std::optional<std::optional<ProgressReport>> parse_conemu_progress(std::string_view payload);

}  // namespace marlinth::core
