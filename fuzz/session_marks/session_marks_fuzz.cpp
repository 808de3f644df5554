// Arbitrary program output through the terminal object and the session's
// handling of what it reports: statuses, progress, notifications, queries and
// the bell, with focus changes, typing and trigger notices in between. The
// byte 0xFE starts a control record: the next byte picks an action, the one
// after it its argument. Checks: no crash or sanitizer report, and every list
// the session keeps stays within its bound.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "session/status_state.hpp"
#include "vt/vt_terminal.hpp"

using namespace marlinth;

namespace {

void feed(vt::VtTerminal& terminal, session::StatusState& status, std::span<const uint8_t> bytes) {
  vt::FeedOutput out;
  terminal.feed(bytes, out);
  session::MarkEffects effects;
  for (const auto& placed : out.placed_marks)
    session::apply_status_mark(status, placed.mark, effects);
  session::finish_status_marks(status, std::move(effects), 0);
  if (out.bell) session::ring_bell(status);
}

void check(const session::StatusState& status) {
  if (status.notifications.size() > session::kKeptNotifications) std::abort();
  if (status.statuses.entries.size() > core::kMaxStatusEntries) std::abort();
  if (status.published_statuses.size() > core::kMaxStatusEntries) std::abort();
  if (status.kitty_notice.size() > core::kMaxPendingNotices) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vt::VtTerminal terminal({24, 80, 0, 0}, vt::TerminalOptions{});
  session::StatusState status;
  auto now = session::StatusClock::time_point{};
  std::span<const uint8_t> rest(data, size);
  while (!rest.empty()) {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != 0xFE) ++n;
    feed(terminal, status, rest.first(n));
    check(status);
    rest = rest.subspan(n);
    if (rest.size() < 3) break;
    const uint8_t action = rest[1];
    const uint8_t argument = rest[2];
    rest = rest.subspan(3);
    now += std::chrono::milliseconds(argument) * 100;
    switch (action % 5) {
      case 0:
        session::set_any_focused(status, argument & 1);
        break;
      case 1:
        session::note_typing(status, now, argument & 1);
        break;
      case 2:
        (void)session::trigger_notice(status, std::string(1, static_cast<char>(argument % 4)),
                                      "text", now);
        if (status.notice_times.size() > 4) std::abort();
        break;
      case 3:
        session::set_client_status(status, argument % 4 == 3
                                               ? std::nullopt
                                               : std::optional(core::StatusWord(argument % 4)));
        break;
      case 4:
        session::set_guess_agents(status, argument & 1);
        break;
    }
    check(status);
  }
  return 0;
}
