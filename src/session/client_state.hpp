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
#include <cstdint>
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
  bool acknowledges_updates = false;  // gets updates only when it asks
  bool size_not_followed = false;     // last value sent in SizeNotFollowed
  // Counted updates queued while the client never asked for one; it gets no
  // more once this reaches its maximum.
  uint8_t unacknowledged_updates = 0;
};

// Ordered by ID, so every pass over the clients goes in the order they came.
using ClientTable = std::map<ClientId, ClientState>;

// Queues an event for one client when its protocol knows the event, without
// waiting: a full queue loses it and the client stays. (A client whose sender
// is gone leaves the table at its next update.)
void send_event(ClientState& client, ipc::session::SessionEvent event);
// The same for an event the client must not miss: true when the client owes
// nothing more (the event was queued, its protocol does not know it, or the
// client is gone), false when its queue was full and it is owed later.
bool settle_event(ClientState& client, ipc::session::SessionEvent event);

void mark_all_changed(ClientTable& clients);

}  // namespace marlinth::session
