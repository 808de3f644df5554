#pragma once
// The build information every program prints after its name for --version and
// on the "Version:" line of crash reports.

#include <cstdint>
#include <string>
#include <string_view>

namespace marlinth::logging {

struct BuildInfo {
  std::string_view version;
  std::string_view channel;  // lower case
  std::string_view commit;   // 7 lower-case hex digits
  std::string_view date;     // YYYY-MM-DD
};

inline constexpr BuildInfo kBuildInfo{"0.9.14", "stable", "f1320f9", "2026-10-21"};

struct BuildDate {
  int32_t year;
  uint32_t month;
  uint32_t day;
};

// "0.9.14 (stable, f1320f9, 2026-10-21)"
std::string build_info_line(const BuildInfo& info = kBuildInfo);

// The date field as numbers; unreadable pieces read as 1, a year past the
// signed 32-bit range as 1970.
BuildDate build_date(std::string_view date = kBuildInfo.date);

// "21 October 2026"; a month above 12 is named "?".
std::string build_date_text(std::string_view date = kBuildInfo.date);

}  // namespace marlinth::logging
