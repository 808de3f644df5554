/*
 * Reads and writes the four TOML date-time forms: a date, a time, both, or both with an offset.
 * The small readers share a position `at`, which each moves past what it has read, so they must
 * run in the order of the text. `parse_date_time` chains them and accepts a text only when it is
 * used up to the end.
 */
#include "toml/datetime.hpp"

#include <fmt/format.h>

namespace marlinth::toml {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Exactly `count` digits at `at`.
bool number(std::string_view text, size_t& at, size_t count, int& out) {
  if (at + count > text.size()) return false;
  out = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[at + i];
    if (!is_digit(c)) return false;
    out = out * 10 + (c - '0');
  }
  // The position moves only on success; `out` may hold a partial number after a failure.
  at += count;
  return true;
}

// 2000 is a leap year, 1900 is not.
bool is_leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table; `date` checks that first.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

bool date(std::string_view text, size_t& at, Date& out) {
  if (!number(text, at, 4, out.year) || at >= text.size() || text[at++] != '-') return false;
  if (!number(text, at, 2, out.month) || at >= text.size() || text[at++] != '-') return false;
  if (!number(text, at, 2, out.day)) return false;
  return out.month >= 1 && out.month <= 12 && out.day >= 1 &&
         out.day <= days_in_month(out.year, out.month);
}

bool time(std::string_view text, size_t& at, Time& out) {
  if (!number(text, at, 2, out.hour) || at >= text.size() || text[at++] != ':') return false;
  if (!number(text, at, 2, out.minute)) return false;
  // Seconds may be left out: "07:32" reads as 07:32:00 and is written back that way.
  out.second = 0;
  if (at < text.size() && text[at] == ':') {
    ++at;
    if (!number(text, at, 2, out.second)) return false;
    if (at < text.size() && text[at] == '.') {
      size_t begin = ++at;
      while (at < text.size() && is_digit(text[at])) ++at;
      if (at == begin) return false;
      // The fraction stays text, so no digits are lost or rounded, however many there are.
      out.fraction.assign(text.substr(begin, at - begin));
    }
  }
  // Second 60 is a leap second.
  return out.hour <= 23 && out.minute <= 59 && out.second <= 60;
}

bool offset(std::string_view text, size_t& at, Offset& out) {
  if (at >= text.size()) return false;
  char c = text[at];
  if (c == 'Z' || c == 'z') {
    ++at;
    out = Offset{true, 0};
    return true;
  }
  if (c != '+' && c != '-') return false;
  ++at;
  int hours = 0;
  int minutes = 0;
  if (!number(text, at, 2, hours) || at >= text.size() || text[at++] != ':') return false;
  if (!number(text, at, 2, minutes)) return false;
  if (hours > 23 || minutes > 59) return false;
  // Minutes carry the sign: "-07:30" gives -450. "-00:00" gives 0 and is written back as "+00:00".
  out = Offset{false, (c == '-' ? -1 : 1) * (hours * 60 + minutes)};
  return true;
}

}  // namespace

DateTimeKind DateTime::kind() const {
  if (!date) return DateTimeKind::LocalTime;
  if (!time) return DateTimeKind::LocalDate;
  return offset ? DateTimeKind::OffsetDateTime : DateTimeKind::LocalDateTime;
}

std::string DateTime::to_string() const {
  std::string out;
  if (date) out += fmt::format("{:04}-{:02}-{:02}", date->year, date->month, date->day);
  if (date && time) out += 'T';
  if (time) {
    out += fmt::format("{:02}:{:02}:{:02}", time->hour, time->minute, time->second);
    if (!time->fraction.empty()) out += "." + time->fraction;
  }
  if (offset) {
    if (offset->zulu) {
      out += 'Z';
    } else {
      // The sign is taken off before dividing, so -450 gives 7 and 30 rather than two negative
      // parts.
      int minutes = offset->minutes < 0 ? -offset->minutes : offset->minutes;
      out +=
          fmt::format("{}{:02}:{:02}", offset->minutes < 0 ? '-' : '+', minutes / 60, minutes % 60);
    }
  }
  return out;
}

std::optional<DateTime> parse_date_time(std::string_view text) {
  DateTime out;
  size_t at = 0;
  // A colon in third place can only be a time, since a date has a year digit there.
  if (text.size() >= 3 && text[2] == ':') {
    Time t;
    if (!time(text, at, t) || at != text.size()) return std::nullopt;
    out.time = std::move(t);
    return out;
  }
  Date d;
  if (!date(text, at, d)) return std::nullopt;
  out.date = d;
  if (at == text.size()) return out;
  char separator = text[at++];
  // After a separator a time must follow, so a date with a trailing space is refused.
  if (separator != 'T' && separator != 't' && separator != ' ') return std::nullopt;
  Time t;
  if (!time(text, at, t)) return std::nullopt;
  out.time = std::move(t);
  if (at == text.size()) return out;
  Offset o;
  if (!offset(text, at, o) || at != text.size()) return std::nullopt;
  out.offset = o;
  return out;
}

}  // namespace marlinth::toml
