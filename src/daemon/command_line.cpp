/*
 * Turns the program's arguments and its idle-limit variable into plain values, with no failure
 * path: an unrecognised word becomes Action::Unknown, and an unusable limit becomes the default.
 */
#include "daemon/command_line.hpp"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

namespace marlinth::daemon {

// Only the first argument decides; later ones are ignored. The word is copied into the result, so
// it does not depend on the caller's storage.
Invocation parse_command_line(std::span<const std::string_view> args) {
  if (args.empty()) return {Action::Run, {}};
  std::string_view word = args.front();
  if (word == "-h" || word == "--help") return {Action::Help, std::string(word)};
  if (word == "--version") return {Action::Version, std::string(word)};
  if (word == "bridge") return {Action::Bridge, std::string(word)};
  return {Action::Unknown, std::string(word)};
}

std::string_view usage_text() {
  return "Usage: marlinthd\n"
         "       marlinthd bridge\n"
         "\n"
         "Runs the Marlinth coordinator, which starts and tracks your terminal sessions. The app\n"
         "starts it when needed; there's usually no reason to run it yourself. Prints \"ready\" "
         "once\n"
         "it accepts connections, and exits at once if a coordinator is already running.\n"
         "MARLINTH_INSTANCE selects a separate set of sessions (for tests and development).\n"
         "\n"
         "`marlinthd bridge` is the far side of a connection from Marlinth on another computer,\n"
         "which runs it over SSH: it relays that app's connections to the coordinator and the\n"
         "sessions here, over standard input and output.\n";
}

std::chrono::seconds idle_limit_from(std::optional<std::string_view> value) {
  if (!value) return kDefaultIdleLimit;
  std::string_view digits = *value;
  // One plus sign is accepted: "+30" gives 30 seconds, while "++30", "-5" and "30s" fail the digit
  // check below and give the default.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return kDefaultIdleLimit;
  for (char c : digits) {
    if (c < '0' || c > '9') return kDefaultIdleLimit;
  }
  uint64_t seconds = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), seconds);
  // A number too large for 64 bits, such as twenty nines, lands here and gives the default instead
  // of being cut.
  if (error != std::errc{} || end != digits.data() + digits.size()) return kDefaultIdleLimit;
  // Far beyond any lifetime; cut so the duration arithmetic cannot overflow.
  constexpr uint64_t kLongest = std::numeric_limits<int64_t>::max() / 1'000'000'000;
  // The cap is 9223372036 seconds, the most whole seconds whose nanoseconds fit in 64 signed bits,
  // so "10000000000" becomes 9223372036.
  if (seconds > kLongest) seconds = kLongest;
  return std::chrono::seconds(static_cast<int64_t>(seconds));
}

std::chrono::seconds idle_limit_from_environment() {
  const char* value = std::getenv("MARLINTH_IDLE_EXIT_SECS");
  return idle_limit_from(value ? std::optional<std::string_view>(value) : std::nullopt);
}

std::string idle_limit_text(std::chrono::seconds limit) {
  // Zero is a valid limit and has its own spelling; 90 seconds gives "90s".
  if (limit.count() == 0) return "0ns";
  return fmt::format("{}s", limit.count());
}

}  // namespace marlinth::daemon
