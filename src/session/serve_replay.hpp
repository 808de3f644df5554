#pragma once
// The Instant Replay recording as the serve loop keeps it: a frame at most
// every `kReplayInterval` while the screen changes, clients viewing the
// recording kept up to date, and recordings written out as asciicast text
// on a thread of their own ("replay-cast").

#include <chrono>

#include "core/replay.hpp"
#include "session/live_updates.hpp"
#include "session/serve_state.hpp"

namespace marlinth::session {

// Frames are taken at most this often however fast the screen changes.
inline constexpr std::chrono::milliseconds kReplayInterval{50};
// A client whose position did not move hears of new frames at most this often.
inline constexpr std::chrono::milliseconds kReplayInfoInterval{250};

// The most a client may set the recording's budget to: the largest memory
// the replay settings allow (1024 MB). Any client may ask, a program in a
// pane included, and the recording grows as long as output comes.
inline constexpr uint64_t kMaxReplayBudget = uint64_t{1} << 30;

// The index of the frame at an absolute frame number while the recording
// still keeps it; none for a live client or a frame gone.
std::optional<size_t> kept_frame(const core::ReplayRing& ring, std::optional<uint64_t> position);

// When the next push may happen: none without a pending change or while a
// synchronized update is being buffered.
std::optional<LoopClock::time_point> replay_due(const ServeState& serve);

// Takes a frame of the turn's live screen when one is due.
void push_replay(ServeState& serve, LiveUpdates& live);

void send_replay_info(const core::ReplayRing& ring, ClientState& client);

// Answers `SessionRequest::WriteRecording` from a copy of the recording. One
// recording at a time per client: each holds a whole copy, so a request while
// the client's last one is being written is answered at once with none.
void start_recording(const core::ReplayRing& ring, ClientState& client);

}  // namespace marlinth::session
