#pragma once
// Coding agents: recognising a known agent from a pane's foreground program,
// and guessing its state when it does not report one itself.
//
// The guess runs on monotonic instants. Output counts only while `armed` (the
// user typed since the agent last finished) and not within 0.6 s of a key, so
// the echo of typing is not taken for work. A burst of output of at least 0.5 s
// (gaps of at most 1.5 s) means Working; 2.5 s of quiet after that means Done.
// Once the window title carried a state glyph (Gemini CLI) only the title
// drives the state.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/status_list.hpp"

namespace marlinth::core {

using AgentClock = std::chrono::steady_clock;
using AgentInstant = AgentClock::time_point;

struct KnownAgent {
  std::string_view id;
  std::string_view display_name;
  std::string_view process_name;

  friend bool operator==(const KnownAgent&, const KnownAgent&) = default;
};

// The built-in table, in its fixed order.
std::span<const KnownAgent> known_agents();

enum class GuessState : uint8_t { Idle = 0, Working = 1, Blocked = 2, Done = 3 };

struct AgentGuess {
  std::optional<KnownAgent> agent;
  std::optional<AgentInstant> last_output;
  std::optional<AgentInstant> burst_start;
  std::optional<AgentInstant> last_input;
  bool armed = false;
  bool title_driven = false;
  GuessState state = GuessState::Idle;
};

// The last path component, lower-cased, without one of the script or
// executable endings.
std::string agent_program_name(std::string_view path);
std::optional<KnownAgent> agent_by_name(std::string_view name);
// `program` is the executable's path, `args` its argument vector (name first).
std::optional<KnownAgent> known_agent(std::string_view program, std::span<const std::string> args);
std::optional<KnownAgent> guess_interpreted_agent(std::string_view program, std::string_view title);

// Each returns whether the state changed.
bool agent_title(AgentGuess& guess, std::string_view title);
bool agent_output(AgentGuess& guess, AgentInstant now);
bool agent_tick(AgentGuess& guess, AgentInstant now);
std::optional<AgentInstant> agent_deadline(const AgentGuess& guess);
std::optional<StatusSummary> agent_report(const AgentGuess& guess);

}  // namespace marlinth::core
