#include "session/dump.hpp"

#include <cerrno>

#include "core/screen.hpp"
#include "session/mark_text.hpp"
#include "session/session_state.hpp"
#include "session/start_program.hpp"

namespace marlinth::session {
namespace {

// How long the program may take to end after the hang-up before `dump`
// stops waiting: the grace before the kill, and time for the kill itself.
constexpr auto kEndWait = kHangUpGrace + std::chrono::seconds(2);
// A step's wait while the program ends: short, since its exit wakes nothing.
constexpr auto kEndStep = std::chrono::milliseconds(50);

// Any u64 of milliseconds is accepted; beyond the clock's range it saturates.
SessionClock::duration millis(uint64_t ms) {
  using Ms = std::chrono::duration<uint64_t, std::milli>;
  constexpr auto most = std::chrono::duration_cast<Ms>(SessionClock::duration::max());
  if (Ms(ms) >= most) return SessionClock::duration::max();
  return std::chrono::duration_cast<SessionClock::duration>(
      std::chrono::milliseconds(static_cast<int64_t>(ms)));
}

[[nodiscard]] base::Status write_all(std::FILE* out, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
    return std::unexpected(base::Error(DumpError::Write).because(base::os_error(errno)));
  return {};
}

// Hangs the program up and waits for its end; whatever still runs after
// that is killed and reaped, so no process outlives the command.
void end_and_reap(SessionState& state) {
  end_program(state);
  auto deadline = SessionClock::now() + kEndWait;
  while (!state.exit && SessionClock::now() < deadline) {
    if (!session_step(state, kEndStep)) break;
  }
  if (state.program) reap_program(*state.program);
}

}  // namespace

std::string_view describe(DumpError error) {
  switch (error) {
    case DumpError::StartShell:
      return "starting the shell";
    case DumpError::Write:
      return "writing the screen failed";
  }
  return "dump failed";
}

base::Status run_dump(const DumpArgs& args, const HostSetting& host, std::FILE* out) {
  auto started = start_program(dump_start_options(args));
  if (!started) return std::unexpected(base::Error(DumpError::StartShell).because(started.error()));
  SessionState state(vt::VtTerminal(started->size, terminal_options(host)), std::move(*started));
  if (args.marks) state.marks.emplace();
  auto idle = millis(args.idle_ms);
  auto timeout = millis(args.timeout_ms);

  auto typed = [&]() -> base::Status {
    if (auto quiet = wait_quiet(state, idle, timeout); !quiet) return quiet;
    for (const auto& input : args.inputs) {
      (void)write_input(state, input);
      (void)write_input(state, "\r");
      if (auto quiet = wait_quiet(state, idle, timeout); !quiet) return quiet;
    }
    return {};
  }();
  if (!typed) {
    end_and_reap(state);
    return typed;
  }

  std::string text = core::screen_text(session_screen(state));
  if (args.marks)
    for (size_t i = 0; i < state.marks->size(); ++i) text += placed_mark_line((*state.marks)[i]);
  end_and_reap(state);
  if (auto written = write_all(out, text); !written) return written;
  if (std::fflush(out) != 0)
    return std::unexpected(base::Error(DumpError::Write).because(base::os_error(errno)));
  return {};
}

}  // namespace marlinth::session
