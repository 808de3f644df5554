#include "session/agent_watch.hpp"

namespace marlinth::session {

namespace {

// Asking the system for the foreground program costs a few reads of /proc:
// at most once a second, and only while the screen changes. After a prompt
// the next command may be an agent, so it is asked about soon; soon, not at
// once, or a burst of short commands would ask at every one.
constexpr std::chrono::seconds kForegroundAskGap{1};
constexpr std::chrono::milliseconds kAskGapAfterPrompt{100};

std::optional<core::KnownAgent> foreground_agent(const SessionState& state) {
  if (!state.program) return std::nullopt;
  auto foreground = foreground_process(*state.program);
  if (!foreground) return std::nullopt;
  const auto args = process_command_line(foreground->group).value_or(std::vector<std::string>{});
  if (auto agent = core::known_agent(foreground->name, args)) return agent;
  return core::guess_interpreted_agent(foreground->name, state.terminal.title().value_or(""));
}

// Whether the agent in the foreground is another one than before.
bool recognise(SessionState& state, StatusClock::time_point now) {
  StatusState& status = state.status;
  const auto gap = status.prompt_since_asked ? StatusClock::duration(kAskGapAfterPrompt)
                                             : StatusClock::duration(kForegroundAskGap);
  if (status.foreground_asked_at && now - *status.foreground_asked_at < gap) return false;
  status.foreground_asked_at = now;
  status.prompt_since_asked = false;
  auto agent = foreground_agent(state);
  const auto id = [](const std::optional<core::KnownAgent>& a) {
    return a ? a->id : std::string_view();
  };
  if (id(agent) == id(status.agent_guess.agent)) return false;
  status.agent_guess = core::AgentGuess{};
  status.agent_guess.agent = agent;
  (void)core::agent_title(status.agent_guess, state.terminal.title().value_or(""));
  return true;
}

}  // namespace

void watch_agent(SessionState& state, bool changed, bool title_changed) {
  const auto now = StatusClock::now();
  core::AgentGuess& guess = state.status.agent_guess;
  bool moved = changed && recognise(state, now);
  if (title_changed) moved |= core::agent_title(guess, state.terminal.title().value_or(""));
  if (changed) moved |= core::agent_output(guess, now);
  moved |= core::agent_tick(guess, now);
  if (moved) update_statuses(state.status);
}

}  // namespace marlinth::session
