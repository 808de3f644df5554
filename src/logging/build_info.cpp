/*
 * Turns build information into printable text and splits its date into numbers. The date text is
 * built on the split, which replaces bad pieces with defaults instead of failing, so a malformed
 * date still prints.
 */
#include "logging/build_info.hpp"

#include <array>
#include <charconv>
#include <limits>

#include <fmt/format.h>

namespace marlinth::logging {
namespace {

// An optional "+" then decimal digits that fit 32 bits; anything else reads as 1.
uint32_t read_date_piece(std::string_view piece) {
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return 1;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  if (ec != std::errc{} || end != piece.data() + piece.size()) return 1;
  return value;
}

}  // namespace

std::string build_info_line(const BuildInfo& info) {
  return fmt::format("{} ({}, {}, {})", info.version, info.channel, info.commit, info.date);
}

BuildDate build_date(std::string_view date) {
  std::array<uint32_t, 3> pieces{1, 1, 1};
  for (size_t i = 0; i < pieces.size(); ++i) {
    size_t dash = date.find('-');
    // Without another dash this takes all that is left and the loop ends: "2026-10" gives 2026, 10
    // and the preset day 1. Text after a third dash is ignored.
    pieces[i] = read_date_piece(date.substr(0, dash));
    if (dash == std::string_view::npos) break;
    date.remove_prefix(dash + 1);
  }
  const uint32_t max_year = std::numeric_limits<int32_t>::max();
  int32_t year = pieces[0] > max_year ? 1970 : static_cast<int32_t>(pieces[0]);
  return {year, pieces[1], pieces[2]};
}

std::string build_date_text(std::string_view date) {
  static constexpr std::array<std::string_view, 12> kMonths{
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  BuildDate d = build_date(date);
  // Month 0 is treated as January, since subtracting 1 from it would wrap around. Month 10 gives
  // index 9, "October".
  uint32_t index = d.month == 0 ? 0 : d.month - 1;
  std::string_view month = index < kMonths.size() ? kMonths[index] : "?";
  return fmt::format("{} {} {}", d.day, month, d.year);
}

}  // namespace marlinth::logging
