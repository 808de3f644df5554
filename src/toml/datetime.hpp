#pragma once
// TOML date-times: the four kinds (offset date-time, local date-time, local
// date, local time), parsed from and written back to RFC 3339 text.
//
// Invariants: a parsed value is a real calendar date (leap years included),
// hours 0-23, minutes 0-59, seconds 0-60 (a leap second is accepted), offsets
// within +-23:59. Fractional seconds keep every written digit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlinth::toml {

enum class DateTimeKind { OffsetDateTime, LocalDateTime, LocalDate, LocalTime };

struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  friend bool operator==(const Date&, const Date&) = default;
};

struct Time {
  int hour = 0;
  int minute = 0;
  int second = 0;
  // The fractional-second digits as written, without the dot ("" for none).
  std::string fraction;
  friend bool operator==(const Time&, const Time&) = default;
};

// Offset from UTC; `zulu` is the letter Z (the same instant as +00:00 but
// written differently).
struct Offset {
  bool zulu = false;
  int minutes = 0;
  friend bool operator==(const Offset&, const Offset&) = default;
};

struct DateTime {
  std::optional<Date> date;
  std::optional<Time> time;
  std::optional<Offset> offset;

  DateTimeKind kind() const;
  // RFC 3339 form: "T" between date and time, seconds always written,
  // fraction as written, "Z" or "+hh:mm".
  std::string to_string() const;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Parses one whole date-time text in any TOML 1.1 form ("T", "t" or a blank
// between date and time; seconds optional). None when the text is not one.
std::optional<DateTime> parse_date_time(std::string_view text);

}  // namespace marlinth::toml
