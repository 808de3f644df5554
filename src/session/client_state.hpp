#pragma once
// The serve loop's record of each connected client, and the table of them.
//
// Only the loop's thread reads or writes these. A client is in the table from
// its `Connected` message until it disconnects or the loop drops it; dropping
// the record closes its queue, so its sender thread writes what is queued and
// ends. Views: a client follows the live screen (no scroll anchor), looks at
// the scrollback from an absolute line, or views a frame of the Instant
// Replay recording (its replay position, an absolute frame number).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/term_size.hpp"
#include "core/screen_update.hpp"
#include "session/blocks.hpp"
#include "session/client_queue.hpp"
#include "session/loop_message.hpp"

namespace marlinth::session {

// The payload of `SessionEvent::Viewers`: where the session was started from,
// and the other clients' names.
struct ViewersPayload {
  std::optional<std::string> from;
  std::vector<std::string> names;
  friend bool operator==(const ViewersPayload&, const ViewersPayload&) = default;
};

// Status events a client's full queue did not take: each is offered again on
// later turns, with the value current then, until the client takes it, so a
// tab never keeps showing a stale status.
struct OwedEvents {
  bool notifications = false;
  bool top_status = false;
  bool statuses = false;
  bool progress = false;
  bool blocks = false;    // all blocks again, after the oldest kept one's ID
  bool problems = false;  // every problem list
  bool tmux = false;      // the tmux state
};

// How long an event may wait for room in a client's full queue: a client that
// takes nothing for this long loses it, and stays.
inline constexpr std::chrono::seconds kEventPatience{1};
// While events wait for room, the loop comes back this soon to offer them.
inline constexpr std::chrono::milliseconds kEventRetry{5};
// Events one client may have waiting at most. The loop goes on while they
// wait, and a program can keep writing clipboard texts of up to a megabyte:
// past this a new event is lost, as if the queue had stayed full.
inline constexpr size_t kWaitingEvents = 64;

// An event its client's queue had no room for.
struct WaitingEvent {
  ipc::session::SessionEvent event;
  LoopClock::time_point since;  // when it first found the queue full
};

// What a client (protocol 13 and later) has of the session's images: the
// keys whose pixels are all queued for it, how far each image it is being
// sent has gone, and since when its queue has taken nothing.
struct ClientImages {
  std::unordered_set<uint64_t> sent;
  std::unordered_map<uint64_t, uint64_t> partly_sent;  // key: pixel bytes queued
  // The image store's generation when the placement list last went out.
  std::optional<uint64_t> placements_version;
  // Set while its images wait for room in its queue; cleared when it takes one.
  std::optional<LoopClock::time_point> waiting_since;
};

struct ClientState {
  explicit ClientState(ClientLink link_in, uint16_t protocol_in)
      : link(std::move(link_in)), protocol(protocol_in) {}

  ClientLink link;
  uint16_t protocol = 0;
  std::optional<base::TermSize> size;       // the client's view size, once it said
  uint64_t activity_stamp = 0;              // higher: more recently active
  std::optional<uint64_t> scroll_anchor;    // absolute top line; none: live
  std::optional<uint64_t> replay_position;  // absolute frame number; none: live
  core::UpdateState last_screen;
  std::optional<std::string> last_working_directory;
  std::optional<std::string> name;
  std::optional<ViewersPayload> last_viewers;
  std::optional<LoopClock::time_point> last_replay_info;
  std::optional<LoopClock::time_point> last_update_at;  // its last update went into its queue
  // Set while a recording for this client is being written ("replay-cast").
  std::shared_ptr<std::atomic<bool>> writing_recording = std::make_shared<std::atomic<bool>>(false);
  OwedEvents owed;
  // Events its full queue did not take yet, oldest first.
  std::deque<WaitingEvent> waiting;
  ClientImages images;
  // Label changes not yet queued, the newest per block (empty: removed).
  std::map<uint64_t, std::string> unsent_labels;
  // The folded blocks and ranges last queued in `SessionEvent::Folds`.
  std::optional<FoldState> last_folds;
  // The buffer line on each row of its folded view; none for other views.
  std::optional<std::vector<uint64_t>> folded_rows;
  bool focused = false;               // its window has focus
  bool changed = true;                // needs a screen update
  bool update_requested = true;       // the next update goes out at once, uncounted
  bool update_held = false;           // its asked-for update found the queue full
  bool acknowledges_updates = false;  // gets updates only when it asks
  bool size_not_followed = false;     // last value sent in SizeNotFollowed
  // Counted updates queued while the client never asked for one; it gets no
  // more once this reaches its maximum.
  uint8_t unacknowledged_updates = 0;
};

// Ordered by ID, so every pass over the clients goes in the order they came.
using ClientTable = std::map<ClientId, ClientState>;

// Queues an event for one client when its protocol knows the event, without
// waiting. An event that finds the queue full, or older events still
// waiting, waits in the client's record behind them and is offered again
// each turn for up to `kEventPatience`; then it is lost and the client stays.
// (A client whose sender is gone leaves the table at its next update.)
void send_event(ClientState& client, ipc::session::SessionEvent event);
// The same for an event whose newest value is offered again until taken:
// true when the client owes nothing more (the event was queued, its protocol
// does not know it, or the client is gone), false when it is owed later (its
// queue was full, or older events still wait).
bool settle_event(ClientState& client, ipc::session::SessionEvent event);

// Offers every client's waiting events again, oldest first, until one finds
// the queue full; those that waited `kEventPatience` by `now` are dropped.
void offer_waiting_events(ClientTable& clients, LoopClock::time_point now);
bool events_waiting(const ClientTable& clients);
// At the end of the session: waits for room for the client's waiting events,
// each until its patience or `deadline`, whichever comes first.
void flush_waiting_events(ClientState& client, LoopClock::time_point deadline);

void mark_all_changed(ClientTable& clients);

}  // namespace marlinth::session
