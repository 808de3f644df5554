#pragma once
// Fixed byte buffers and number rendering for the fatal-signal handler, where
// nothing may allocate, lock or format: every append copies what still fits
// and drops the rest, so nothing is ever written past the end.
//
// The calendar arithmetic is the civil-from-days era algorithm (days counted
// from 0000-03-01 in eras of 146097 days), good for any date of the
// proleptic Gregorian calendar.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace marlinth::logging {

template <size_t N>
class FixedBuffer {
 public:
  static constexpr size_t kCapacity = N;

  constexpr void append(std::string_view bytes) {
    for (char byte : bytes) {
      if (size_ == N) return;
      bytes_[size_++] = byte;
    }
  }

  // `value` in decimal, zero-padded to `min_width` digits; longer numbers whole.
  constexpr void append_decimal(uint64_t value, size_t min_width = 1) {
    char digits[20] = {};
    size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    for (size_t pad = count; pad < min_width; ++pad) append("0");
    while (count > 0) append(std::string_view(&digits[--count], 1));
  }

  // Appends a NUL byte; false when it no longer fit, so the bytes before it
  // are cut and must not be used as a path.
  constexpr bool append_nul() {
    if (size_ == N) return false;
    bytes_[size_++] = '\0';
    return true;
  }

  constexpr std::string_view view() const { return {bytes_, size_}; }
  constexpr const char* data() const { return bytes_; }
  constexpr size_t size() const { return size_; }

 private:
  char bytes_[N] = {};
  size_t size_ = 0;
};

struct CivilDate {
  int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};

// The date `days` days after 1970-01-01.
constexpr CivilDate civil_from_days(int64_t days) {
  days += 719468;  // from 0000-03-01
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
  const auto day = static_cast<unsigned>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const auto month =
      static_cast<unsigned>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// "YYYY-MM-DD HH:MM:SS" for whole seconds since 1970 (negative counts as 0).
template <size_t N>
constexpr void append_utc_time(FixedBuffer<N>& out, int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const CivilDate date = civil_from_days(seconds / 86400);
  const auto in_day = static_cast<uint64_t>(seconds % 86400);
  out.append_decimal(static_cast<uint64_t>(date.year), 4);
  out.append("-");
  out.append_decimal(date.month, 2);
  out.append("-");
  out.append_decimal(date.day, 2);
  out.append(" ");
  out.append_decimal(in_day / 3600, 2);
  out.append(":");
  out.append_decimal(in_day / 60 % 60, 2);
  out.append(":");
  out.append_decimal(in_day % 60, 2);
}

}  // namespace marlinth::logging
