#pragma once
// What a session tells its clients about the program besides the screen: the
// statuses it reports (or a client sets), a guessed state for a coding agent
// that reports nothing, its progress, the desktop notifications it asks for,
// and the bell's attention mark.
//
// The record belongs to the session and so to the serve loop's thread. Each
// change sets a flag; the serve loop publishes what a flag marks and clears
// it. The lists stay bounded: `kKeptNotifications` notifications, the status
// list's own bound, the pending OSC 99 chunks' bound (core/notifications.hpp),
// and trigger names for `kTriggerNoticeGap` only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/agents.hpp"
#include "core/marks.hpp"
#include "core/notifications.hpp"
#include "core/status_list.hpp"
#include "ipc/session/events.hpp"

namespace marlinth::session {

// A pane's recent notifications; a tab has no room for a longer history.
inline constexpr size_t kKeptNotifications = 32;
// One notification per trigger name in this time: a trigger matching every
// line of a flood would otherwise bury the list.
inline constexpr std::chrono::seconds kTriggerNoticeGap{10};

using StatusClock = core::AgentClock;

// When a trigger last notified, and whether no client had focus then.
struct NoticeTime {
  StatusClock::time_point at;
  bool unfocused = false;
};

struct StatusState {
  core::ProgramStatusList statuses;
  std::optional<core::StatusSummary> top_status;
  std::vector<ipc::session::StatusLine> published_statuses;
  bool top_status_changed = false;
  bool statuses_changed = false;
  bool guess_agents = true;
  core::AgentGuess agent_guess;
  std::optional<StatusClock::time_point> foreground_asked_at;
  bool prompt_since_asked = false;  // a new command may have started since
  // A status or progress came since the last command finished: the next
  // prompt keeps the statuses.
  bool status_after_prompt = false;
  std::optional<core::ProgressReport> progress;
  bool progress_changed = false;
  std::deque<ipc::session::Notification> notifications;
  uint64_t next_notification_id = 1;
  bool notifications_changed = false;  // the list or `attention` changed
  bool attention = false;              // the bell rang while no client had focus
  bool any_focused = false;
  std::vector<core::PendingNotice> kitty_notice;  // OSC 99 chunks being assembled
  std::map<std::string, NoticeTime, std::less<>> notice_times;
};

// Milliseconds since the Unix epoch, 0 for a clock before 1970.
uint64_t notification_time();

// Recomputes the top status and the list clients see; sets the changed flags.
void update_statuses(StatusState& state);

// Appends a notification (the oldest goes beyond `kKeptNotifications`); it
// counts as read when a client has focus.
void push_notification(StatusState& state, core::Notice notice, ipc::session::NoticeSource source,
                       uint64_t time);
// A client's Notify: nothing when title and body clean to empty.
void notify_from_client(StatusState& state, std::string_view title, std::string_view body,
                        ipc::session::NoticeSource source);
// A notifying trigger matched `text`: one notification per name per
// `kTriggerNoticeGap`, unless focus left every client since the last one was
// shown to a focused client. `name` is the pattern for a trigger without a
// name, as the terminal reports it. Whether a notification was pushed.
bool trigger_notice(StatusState& state, std::string_view name, std::string_view text,
                    StatusClock::time_point now);

// What the marks of one step did to the statuses, progress and notifications.
struct MarkEffects {
  std::string answers;  // replies to notification queries
  // Pushed after the step's marks, each with its OSC number.
  std::vector<std::pair<core::Notice, uint16_t>> notices;
};
// One mark's effect, collected into `effects`; marks of other kinds pass.
void apply_status_mark(StatusState& state, const core::Mark& mark, MarkEffects& effects);
// Adds the collected notices and recomputes the statuses.
void finish_status_marks(StatusState& state, MarkEffects effects, uint64_t time);

// The bell: attention, when no client has focus.
void ring_bell(StatusState& state);
// Whether some client has focus now; a focused client reads everything.
void set_any_focused(StatusState& state, bool any);

// Input reached the program (its echo is not agent output).
void note_input(StatusState& state, StatusClock::time_point now);
// The user typed; `drop_finished` also removes finished statuses.
void note_typing(StatusState& state, StatusClock::time_point now, bool drop_finished);

// A client's SetStatus (none clears).
void set_client_status(StatusState& state, std::optional<core::StatusWord> word);
void set_guess_agents(StatusState& state, bool on);
// The program ended: only finished statuses stay.
void program_ended(StatusState& state);

}  // namespace marlinth::session
