#pragma once
// marlinthd's command line and environment: only the first argument counts,
// compared as a whole, case-sensitive word; MARLINTH_IDLE_EXIT_SECS gives the
// idle limit (decimal whole seconds, an optional "+", anything else: 60).

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marlinth::daemon {

enum class Action { Run, Help, Version, Bridge, Unknown };

struct Invocation {
  Action action = Action::Run;
  std::string word;  // the first argument, for Unknown's message
};

// `args` without the program name.
Invocation parse_command_line(std::span<const std::string_view> args);

// The eleven lines "marlinthd -h" prints.
std::string_view usage_text();

inline constexpr std::chrono::seconds kDefaultIdleLimit{60};

std::chrono::seconds idle_limit_from(std::optional<std::string_view> value);
// Reads MARLINTH_IDLE_EXIT_SECS.
std::chrono::seconds idle_limit_from_environment();

// "60s", and "0ns" for no limit at all.
std::string idle_limit_text(std::chrono::seconds limit);

}  // namespace marlinth::daemon
