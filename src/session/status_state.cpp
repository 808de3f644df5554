/*
 * Folds terminal marks, client requests, focus and typing into one StatusState record and raises a
 * changed flag where the part that clients see has moved. Marks come in batches: apply_status_mark
 * alters statuses and progress at once but only collects query answers and notices in MarkEffects,
 * and finish_status_marks then appends the notices and recomputes the statuses. Functions that
 * touch the status list outside a batch call update_statuses themselves. No flag is lowered here,
 * so one stays up across calls.
 */
#include "session/status_state.hpp"

#include <algorithm>

#include "logging/log_setup.hpp"
#include "session/log_targets.hpp"

namespace marlinth::session {

namespace {

// ConEmu's notification sequence also carries its progress reports.
constexpr uint16_t kProgressOsc = 9;

// Clears the agent and its output times only; last_input, armed and the guess state keep their
// values.
void forget_agent(core::AgentGuess& guess) {
  guess.agent.reset();
  guess.last_output.reset();
  guess.burst_start.reset();
}

void at_prompt(StatusState& state) {
  // A finished command or a reset lowers this flag, so finding it up means no command ended since
  // the report. Report, then PromptStart: everything stays. Report, CommandFinished, PromptStart:
  // live statuses and progress go.
  if (state.status_after_prompt) {
    logging::logger(kSessionLog)
        ->debug("a prompt mark from the program itself, after its status: kept");
    return;
  }
  if (state.progress) {
    state.progress.reset();
    state.progress_changed = true;
  }
  core::drop_live(state.statuses);
  if (state.agent_guess.agent) forget_agent(state.agent_guess);
  state.prompt_since_asked = true;
}

void on_notification_mark(StatusState& state, const core::mark::Notification& mark,
                          MarkEffects& effects) {
  if (mark.osc == kProgressOsc) {
    // Two optionals are nested: the outer is empty when the payload is no progress report, and the
    // mark is then tried as a notification; the inner is empty when the report removes the
    // progress, which doesn't raise status_after_prompt.
    if (auto progress = core::parse_conemu_progress(mark.payload)) {
      if (*progress) state.status_after_prompt = true;
      if (*progress != state.progress) {
        state.progress = *progress;
        state.progress_changed = true;
      }
      return;
    }
  }
  // Queries are tried first, since an answered one goes back to the program and must not show up
  // as a notification.
  if (auto answer = core::notification_query_reply(mark.osc, mark.payload)) {
    effects.answers += *answer;
    return;
  }
  if (auto notice = core::parse_notification(state.kitty_notice, mark.osc, mark.payload)) {
    effects.notices.emplace_back(std::move(*notice), mark.osc);
  }
}

}  // namespace

uint64_t notification_time() {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  // The cast alone would wrap a negative count to a huge time.
  return since.count() < 0 ? 0 : static_cast<uint64_t>(since.count());
}

void update_statuses(StatusState& state) {
  std::optional<core::StatusSummary> guessed;
  // One entry of any kind, even a finished one, hides the guess.
  if (state.guess_agents && state.statuses.entries.empty())
    guessed = core::agent_report(state.agent_guess);
  std::optional<core::StatusSummary> top = core::top_status(state.statuses);
  if (!top) top = guessed;
  if (top != state.top_status) {
    state.top_status = std::move(top);
    // The list has a flag of its own below, since a lower entry can change while the top one
    // stays.
    state.top_status_changed = true;
  }
  std::vector<ipc::session::StatusLine> lines;
  // top took a copy of the guess, so it still holds its value here; it goes out as a single line
  // without an id.
  if (guessed) {
    lines.push_back({std::nullopt, *guessed});
  } else {
    for (auto& [id, summary] : core::status_summaries(state.statuses))
      lines.push_back({std::move(id), std::move(summary)});
  }
  if (lines != state.published_statuses) {
    state.published_statuses = std::move(lines);
    state.statuses_changed = true;
  }
}

void push_notification(StatusState& state, core::Notice notice, ipc::session::NoticeSource source,
                       uint64_t time) {
  // Room is made before adding: with 32 held, the front goes and the new one is again the 32nd.
  // Ids only count up, so the others keep theirs.
  if (state.notifications.size() >= kKeptNotifications) state.notifications.pop_front();
  state.notifications.push_back({state.next_notification_id++, std::move(notice.title),
                                 std::move(notice.body), time, source, state.any_focused});
  state.notifications_changed = true;
}

void notify_from_client(StatusState& state, std::string_view title, std::string_view body,
                        ipc::session::NoticeSource source) {
  if (auto cleaned = core::notice(title, body))
    push_notification(state, std::move(*cleaned), source, notification_time());
}

bool trigger_notice(StatusState& state, std::string_view name, std::string_view text,
                    StatusClock::time_point now) {
  // The rule never looks further back than the gap, so older names go.
  std::erase_if(state.notice_times,
                [&](const auto& entry) { return now - entry.second.at >= kTriggerNoticeGap; });
  const std::string_view key = name;
  // After the sweep above an entry found here is less than 10 seconds old, so its presence alone
  // means the gap is still running.
  if (auto last = state.notice_times.find(key); last != state.notice_times.end()) {
    // Shown while someone looked, and nobody looks now: worth telling again.
    const bool seen_then_unwatched = !last->second.unfocused && !state.any_focused;
    // Shown at 0 s to a focused client, a name is refused at 3 s while focus lasts but passes if
    // focus has gone. That second notice is stored as unfocused, so at 5 s the name is refused
    // whatever the focus.
    if (!seen_then_unwatched) return false;
  }
  state.notice_times.insert_or_assign(std::string(key), NoticeTime{now, !state.any_focused});
  auto cleaned = core::notice(key, text);
  if (!cleaned) return false;
  push_notification(state, std::move(*cleaned), ipc::session::notice_source::Trigger{},
                    notification_time());
  return true;
}

// The published statuses lag behind the list until finish_status_marks runs, so a status set and
// cleared within one batch is never published.
void apply_status_mark(StatusState& state, const core::Mark& mark, MarkEffects& effects) {
  if (const auto* prompt = std::get_if<core::mark::Prompt>(&mark)) {
    if (std::holds_alternative<core::prompt_kind::PromptStart>(prompt->kind)) at_prompt(state);
    if (std::holds_alternative<core::prompt_kind::CommandFinished>(prompt->kind))
      state.status_after_prompt = false;
  } else if (const auto* notification = std::get_if<core::mark::Notification>(&mark)) {
    on_notification_mark(state, *notification, effects);
  } else if (const auto* status = std::get_if<core::mark::ProgramStatus>(&mark)) {
    core::apply_program_report(state.statuses, status->report);
    state.status_after_prompt = true;
  } else if (std::holds_alternative<core::mark::Reset>(mark)) {
    core::clear_statuses(state.statuses);
    state.status_after_prompt = false;
  }
}

// The answers in `effects` aren't used here, so the caller must take them before moving it in.
void finish_status_marks(StatusState& state, MarkEffects effects, uint64_t time) {
  for (auto& [notice, osc] : effects.notices)
    push_notification(state, std::move(notice), ipc::session::notice_source::Osc{osc}, time);
  update_statuses(state);
}

void ring_bell(StatusState& state) {
  // A second ring while attention is up raises no flag; gaining focus takes attention down.
  if (state.any_focused || state.attention) return;
  state.attention = true;
  state.notifications_changed = true;
}

void set_any_focused(StatusState& state, bool any) {
  // Stored before the early return, since later notifications and triggers need to know of lost
  // focus too.
  state.any_focused = any;
  if (!any) return;
  const bool unread =
      std::ranges::any_of(state.notifications, [](const auto& n) { return !n.read; });
  if (!unread && !state.attention) return;
  for (auto& notification : state.notifications) notification.read = true;
  state.attention = false;
  state.notifications_changed = true;
}

void note_input(StatusState& state, StatusClock::time_point now) {
  // Input that isn't typing stops here: it neither arms the guess nor ends a Done state.
  state.agent_guess.last_input = now;
}

void note_typing(StatusState& state, StatusClock::time_point now, bool drop_finished) {
  note_input(state, now);
  state.agent_guess.armed = true;
  const bool was_done = state.agent_guess.state == core::GuessState::Done;
  if (was_done) state.agent_guess.state = core::GuessState::Idle;
  const bool dropped = drop_finished && core::drop_finished(state.statuses);
  // Typing that changes neither skips rebuilding the list.
  if (was_done || dropped) update_statuses(state);
}

void set_client_status(StatusState& state, std::optional<core::StatusWord> word) {
  // A word set by a client survives the next prompt mark like a program's own report; clearing
  // leaves the flag alone.
  if (word) state.status_after_prompt = true;
  core::set_status(state.statuses, word);
  update_statuses(state);
}

void set_guess_agents(StatusState& state, bool on) {
  if (state.guess_agents == on) return;
  state.guess_agents = on;
  update_statuses(state);
}

void program_ended(StatusState& state) {
  core::drop_live(state.statuses);
  update_statuses(state);
}

}  // namespace marlinth::session
