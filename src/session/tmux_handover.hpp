#pragma once
// The session's side of tmux control mode. When the program in the pty runs
// tmux in control mode, its output stops being a screen: the control stream
// goes to the tmux client (tmux_control.hpp), whose actions are carried out
// here in order: commands written to tmux through the pty, panes served as
// sessions of their own (serve_tmux_panes.hpp), their output, sizes and ends
// passed on. Typed input for the session itself is dropped meanwhile; only
// the tmux client writes to tmux.
//
// Control mode begins at tmux's start sequence, and only while the program
// in the pty's foreground is tmux or ssh (which may run tmux elsewhere), so a
// file that merely holds the sequence shows as text. It ends at tmux's own
// end of control mode, when the program's output ends, or when the program
// in the foreground is no longer tmux or ssh (looked at no more than once per
// `kTmuxForegroundCheck`, also while the output is quiet), so a tmux that
// died mid-reply cannot swallow the shell's prompt. At the end every pane
// session ends as if its program had exited with code 0, clients hear that
// tmux is gone, and the terminal gets what followed.

#include <chrono>
#include <optional>
#include <string_view>

#include "ipc/session/request_records.hpp"
#include "session/session_state.hpp"
#include "session/tmux/tmux_control.hpp"
#include "vt/feed_output.hpp"

namespace marlinth::session {

inline constexpr std::chrono::seconds kTmuxForegroundCheck{1};
inline constexpr std::chrono::milliseconds kTmuxHolderCheck{20};
inline constexpr std::chrono::seconds kTmuxLetGo{5};

// One piece of output of a session with a program: to the tmux client while
// control mode runs, otherwise to the terminal, watching for the start.
void take_tmux_output(SessionState& state, std::string_view bytes, vt::FeedOutput& out);

// At the end of the program's output, what was held back as a possible
// start of control mode was only output after all: the terminal takes it.
// True when there was any.
bool feed_held_output(SessionState& state, vt::FeedOutput& out);

// Carries out the tmux client's actions in order; those after its end are
// dropped.
void apply_tmux_outputs(SessionState& state, tmux::TmuxOutputs outputs, vt::FeedOutput& out);

// Input the pane sessions received, as send-keys commands; dropped outside
// control mode.
void drain_tmux_keys(SessionState& state, vt::FeedOutput& out);

// A client's pane or window operation; ignored outside control mode.
void run_tmux_action(SessionState& state, const ipc::session::TmuxAction& action);

// When the step must next look at the program in the foreground, or at the
// terminal for tmux's server.
std::optional<SessionClock::time_point> tmux_check_deadline(const SessionState& state);

// Typed input while tmux's server may still read the terminal: kept for the
// shell. True when it was kept.
bool hold_input_from_tmux(SessionState& state, std::string_view bytes);

// Hands the shell what was held back once no tmux process has the terminal
// open any more, the wait is over or tmux runs in the foreground again.
void release_input_after_tmux(SessionState& state);

// Ends control mode once the program's output has ended or the program in
// the foreground is no longer tmux or ssh; true when it ended (the terminal
// took what the control stream held back).
bool check_tmux_still_running(SessionState& state, vt::FeedOutput& out);

// tmux's client shows as "tmux: client", so the name's start is compared.
bool runs_tmux(std::string_view foreground_name);

}  // namespace marlinth::session
