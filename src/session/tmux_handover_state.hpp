#pragma once
// What a session keeps of tmux control mode besides tmux's own picture
// (`TmuxControl`): the output held back while a start sequence may be
// incomplete, the panes served as sessions of their own, and the keys those
// pane sessions received for tmux. Owned by the session's serve loop thread;
// the pane sessions reach it only through `keys`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/channel.hpp"
#include "session/program_io.hpp"
#include "session/tmux/tmux_control.hpp"

namespace marlinth::session {

// Input typed into a pane's session, on its way to tmux: the pane number and
// the bytes.
using TmuxKeys = std::pair<uint32_t, std::string>;

// How often a wait for a pane session with a full channel looks whether the
// host is stopping.
inline constexpr std::chrono::milliseconds kPaneSendSlice{50};

// A pane served as a session: where its output goes, and the flag that tells
// its session the pane is gone (taken as its program's end, code 0).
struct ServedTmuxPane {
  ProgramSender messages;
  std::shared_ptr<std::atomic<bool>> closed;
  uint64_t session = 0;  // the pane session's id
  uint64_t cells = 0;    // of its screen, as last sized: what it counts against the bound
  std::shared_ptr<const std::atomic<bool>> host_stopping;  // the handover's `stopping`
};

struct TmuxHandover {
  TmuxHandover();
  TmuxHandover(TmuxHandover&&) = default;
  TmuxHandover& operator=(TmuxHandover&&) = delete;
  // Pane sessions end with the session that serves them.
  ~TmuxHandover();

  std::optional<tmux::TmuxControl> control;  // while control mode runs
  // Output held back because it ends in a possible start of the start sequence.
  std::string carry;
  bool changed = false;  // what clients see of tmux changed; the serve loop clears it
  base::Sender<TmuxKeys> keys_sender;
  base::Receiver<TmuxKeys> keys;
  std::map<uint32_t, ServedTmuxPane> served;
  // When the program in the foreground is next looked at while control mode runs.
  std::chrono::steady_clock::time_point next_foreground_check;
  // After control mode, while tmux's server may still read the terminal:
  // the typed input held back from it, until when at most, and when the
  // terminal is next looked at.
  std::optional<std::string> held_input;
  std::chrono::steady_clock::time_point hold_until;
  std::chrono::steady_clock::time_point next_holder_check;
  // Set by the stop-signal thread once the host is asked to stop: from then
  // on no message waits for a pane session, however slowly it takes them,
  // and what tmux still writes is dropped unread.
  std::shared_ptr<std::atomic<bool>> stopping = std::make_shared<std::atomic<bool>>(false);

 private:
  explicit TmuxHandover(std::pair<base::Sender<TmuxKeys>, base::Receiver<TmuxKeys>> channel);
};

// Passes a message to the pane's session, waiting while its channel is full
// (tmux is then slowed through the pty instead of pane output being lost)
// unless the host is stopping; a pane session that has gone, or that is full
// while the host stops, does without it.
void send_to_served_pane(ServedTmuxPane& pane, ProgramMessage message);

// Sets the pane's closed flag and tells its session its output has ended.
void close_served_pane(ServedTmuxPane& pane);

}  // namespace marlinth::session
