#pragma once
// Delivery of events to one client: a bounded queue filled by the serve loop
// and emptied by the client's own sender thread, "client-{}-sender".
//
// The loop never waits for a client. It offers each event without waiting
// (`offer`); what happens to an event that finds the queue full is the
// caller's rule (a broadcast or answer waits in the client's record for a
// later turn, an update is retried later). The waiting happens on the sender
// thread: a frame's bytes must keep leaving, each piece of it within
// `kWriteDeadline`, and a client that takes none in that time is dropped: its connection is shut
// down, its sender ends, and the loop's next offer finds the queue gone. Only the end of the
// session (final updates, `Exited`) waits for room, with one deadline for all clients.

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "base/channel.hpp"
#include "base/error.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session/events.hpp"
#include "session/loop_message.hpp"

namespace marlinth::session {

// Events queued per client: enough for a burst of answers and broadcasts
// behind an update, small enough that a stalled client holds little memory.
inline constexpr size_t kClientQueueEvents = 16;
// How long a frame's bytes may wait to leave for the client. A reading client
// takes them at once; one that has not drained its socket buffer for this
// long is not reading, and keeping it would only keep its events piling up.
inline constexpr std::chrono::seconds kWriteDeadline{2};

using EventSender = base::Sender<ipc::session::SessionEvent>;
using EventReceiver = base::Receiver<ipc::session::SessionEvent>;

enum class Offered { Queued, Full, Gone };

// Puts the event into the queue without waiting.
Offered offer(EventSender& sender, ipc::session::SessionEvent event);
// Waits for room until `deadline`; true when queued.
bool offer_until(EventSender& sender, ipc::session::SessionEvent event,
                 LoopClock::time_point deadline);

// The sending side of a client: its queue and whether its thread ended.
struct ClientLink {
  EventSender sender;
  std::shared_ptr<const std::atomic<bool>> finished;
};

// A client's queue before its sender starts, so that the loop can queue the
// client's first events in it.
struct OpenedQueue {
  ClientLink link;
  EventReceiver events;
  std::shared_ptr<std::atomic<bool>> finished;
};
OpenedQueue open_client_queue();

// Writes the events queued so far as far as the socket takes them at once,
// then starts "client-{id}-sender" for the rest: a client's first events do
// not wait for a thread to start, and one that only sends a request and
// leaves is answered before the thread runs. The error of a thread that
// cannot start (the queue is then closed, as if its sender had ended).
[[nodiscard]] base::Status start_sender(ClientId id, ipc::ConnectionWriter writer, int socket,
                                        OpenedQueue queue);

// What the loop began writing but left to the sender: the tail of a frame
// the socket took in part.
using UnsentBytes = std::vector<uint8_t>;

// Body of the sender thread: writes `unsent`, then the queued events in order
// until the queue is closed and empty (then closes the write half, so the
// client sees the end) or a write fails or misses its deadline (then shuts the
// connection down).
void send_client(ClientId id, ipc::ConnectionWriter writer, int socket, EventReceiver queue,
                 UnsentBytes unsent = {});

}  // namespace marlinth::session
