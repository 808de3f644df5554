/*
 * Feeds the replay ring from the live screen, tells clients viewing the recording where they
 * stand, and writes recordings out as text. replay_due gives the time of the next frame, and
 * push_replay takes it once that time has come. Frames go by absolute numbers, which kept_frame
 * turns into indexes by subtracting ring.dropped. Writing works on a clone of the ring in a
 * detached thread, which shares the client's event sender and writing_recording flag with the
 * loop.
 */
#include "session/serve_replay.hpp"

#include <limits>
#include <system_error>
#include <vector>

#include "core/cast.hpp"
#include "logging/log_setup.hpp"
#include "logging/thread.hpp"
#include "session/log_targets.hpp"

namespace marlinth::session {

namespace {

constexpr std::string_view kDefaultRecordingTitle = "Marlinth";

// Milliseconds since the Unix epoch; 0 before it, saturating after.
uint64_t epoch_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

void write_recording(std::vector<core::ReplayFrame> frames, std::string title, EventSender sender) {
  auto text = core::write_cast(frames, title, core::kMaxCastBytes);
  // Waits as long as it takes: this thread holds nothing the loop needs, and
  // ends anyway when the client's sender is gone.
  (void)sender.send(ipc::session::event::Recording{std::move(text)});
}

}  // namespace

std::optional<LoopClock::time_point> replay_due(const ServeState& serve) {
  if (!serve.replay_pending || serve.session.terminal.tick_deadline()) return std::nullopt;
  // With no frame taken yet, the next one is due at once.
  if (!serve.last_push) return LoopClock::now();
  return *serve.last_push + kReplayInterval;
}

void push_replay(ServeState& serve, LiveUpdates& live) {
  const auto due = replay_due(serve);
  const auto now = LoopClock::now();
  if (!due || *due > now) return;
  // Cleared before the budget check, so that with a budget of 0 replay_due does not go on
  // reporting a time that has passed.
  serve.replay_pending = false;
  if (serve.replay.budget == 0) return;
  serve.last_push = now;
  if (!core::replay_push(serve.replay, live.updates(), epoch_ms())) return;
  for (auto& [id, client] : serve.clients) {
    if (!client.replay_position) continue;
    bool moved = false;
    // With 8 frames dropped, a client at 5 moves to 8, the oldest number still kept, and is told
    // at once whatever the interval below says.
    if (*client.replay_position < serve.replay.dropped) {
      client.replay_position = serve.replay.dropped;
      client.changed = true;
      moved = true;
    }
    if (!moved && client.last_replay_info && now - *client.last_replay_info < kReplayInfoInterval)
      continue;
    send_replay_info(serve.replay, client);
  }
}

std::optional<size_t> kept_frame(const core::ReplayRing& ring, std::optional<uint64_t> position) {
  // With 8 dropped and 3 kept, positions 8 to 10 give indexes 0 to 2, and 11 gives none. The lower
  // bound is tested first because the unsigned subtraction would wrap.
  if (!position || *position < ring.dropped || *position - ring.dropped >= ring.frames.size())
    return std::nullopt;
  return static_cast<size_t>(*position - ring.dropped);
}

void send_replay_info(const core::ReplayRing& ring, ClientState& client) {
  const auto index = kept_frame(ring, client.replay_position);
  send_event(client, ipc::session::event::ReplayInfo{core::replay_info(ring, index)});
  client.last_replay_info = LoopClock::now();
}

void start_recording(const core::ReplayRing& ring, ClientState& client) {
  // The exchange tests and takes the flag in one step. The thread clears it when done, or the
  // catch when no thread started; left set, it would refuse the client's later requests.
  if (client.writing_recording->exchange(true))
    return send_event(client, ipc::session::event::Recording{std::nullopt});
  std::string title = core::replay_title(ring).value_or(std::string(kDefaultRecordingTitle));
  try {
    logging::start_thread("replay-cast", [frames = core::replay_clone(ring),
                                          title = std::move(title), sender = client.link.sender,
                                          writing = client.writing_recording]() mutable {
      write_recording(std::move(frames), std::move(title), std::move(sender));
      writing->store(false);
    }).detach();
  } catch (const std::system_error& error) {
    client.writing_recording->store(false);
    logging::logger(kServerLog)
        ->warn("couldn't start writing the recording: {}",
               base::os_error(error.code().value()).chain());
    send_event(client, ipc::session::event::Recording{std::nullopt});
  }
}

}  // namespace marlinth::session
