#pragma once
// One open channel of the bridge and the two threads that serve it.
//
// Bytes from the application wait in the channel's own queue, at most
// kChannelQueueLimit of them, and a "bridge-in" thread writes them to the
// local peer. When the queue has no room for more, the relay waits for the
// writer to make some, up to kFullQueuePatience: the one SSH stream has no
// flow control per channel, so pausing its reading is how a peer that reads
// more slowly than the application sends gets every byte. A queue that stays
// full that long closes its channel, so one stuck peer holds the others up
// for a while, never for good. A "bridge-out" thread copies what the peer
// sends to the application as Data frames (ipc::bridge::pump_bridge_out).
//
// Ends of a channel:
//  - `finish` (the application's Close, or the end of its input): everything
//    queued is written first, then only the writing half is shut, so replies
//    already on their way still reach the application before the pump's Close;
//  - `close_here` (the relay or the writer gave up on the peer: a write
//    failed, the queue stayed full for kFullQueuePatience, or the peer took
//    nothing for kStuckPeerPatience): the queue is dropped, both directions are shut, a
//    warning is logged and a Close frame is sent for the channel.
// Whichever way it ends, the application gets one Close for the channel and
// nothing after it: once the channel is closed here (or quietly, replaced by a
// new Open of its number), its pump sends no more frames.
// The channel lives until the table and both threads have let go of it; its
// LiveChannels count goes down then.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <vector>

#include "daemon/bridge/local_peer.hpp"
#include "ipc/bridge/bridge_frame.hpp"

namespace marlinth::daemon::bridge {

// What one channel holds for its peer: room for a few large frames of a paste,
// while 1,024 channels all full still fit in memory.
inline constexpr size_t kChannelQueueLimit = 4 * 1024 * 1024;
// A local peer that takes no byte for this long while bytes wait for it is
// taken for stuck: this is also the writer's deadline on each write.
inline constexpr std::chrono::seconds kStuckPeerPatience{10};
// How long the relay waits for room in a full queue before closing its
// channel; a peer that reads, however slowly, makes room well before.
inline constexpr std::chrono::seconds kFullQueuePatience{10};

// Counts the channels still alive (in the table or served by a thread), so
// the relay can bound them and wait for them at its end.
class LiveChannels {
 public:
  size_t count();
  // True when none is left before the deadline.
  bool wait_none(std::chrono::steady_clock::time_point deadline);

 private:
  friend class Channel;
  void add();
  void remove();

  std::mutex mutex_;
  std::condition_variable changed_;
  size_t count_ = 0;
};

enum class Admitted { Queued, StayedFull, Closed };

class Channel {
 public:
  Channel(uint32_t number, LocalPeer peer, std::shared_ptr<LiveChannels> live);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Starts "bridge-in" and "bridge-out"; call once, after Opened is written.
  // Throws std::system_error when a thread cannot be created.
  static void start(const std::shared_ptr<Channel>& channel,
                    std::shared_ptr<ipc::bridge::SharedWriter> out);

  // Queues bytes for the peer (at most kChannelQueueLimit of them), waiting
  // up to kFullQueuePatience for the writer to make room.
  Admitted admit(std::vector<uint8_t> bytes);
  void finish();
  // Sends Close unless the channel was closed here before; gives that
  // write's result.
  [[nodiscard]] std::expected<void, ipc::IoError> close_here(ipc::bridge::SharedWriter& out,
                                                             std::string_view reason);
  // Shuts the peer without a word to the application: the relay is ending.
  void close_quietly();
  bool closed();

 private:
  void write_queue(ipc::bridge::SharedWriter& out);
  // Writes one chunk a step at a time, giving each step's room back to the
  // relay as soon as the peer took it.
  [[nodiscard]] std::expected<void, ipc::IoError> write_making_room(std::span<const uint8_t> chunk);
  // Marks the channel closed; false when it already was.
  bool mark_closed();
  // Whether the pump may send a frame of `kind`; see ipc::bridge::FrameGate.
  bool pump_may_send(ipc::bridge::BridgeFrameKind kind);
  // Records that the channel's Close goes out now; false when one already did.
  bool claim_close();

  const uint32_t number_;
  std::unique_ptr<ipc::ByteReader> reader_;  // handed to the pump by `start`
  std::unique_ptr<LocalWriter> writer_;
  std::shared_ptr<LiveChannels> live_;

  std::mutex mutex_;
  std::condition_variable wake_;  // for the writer: bytes, an end or a close
  std::condition_variable room_;  // for the relay: bytes written, or a close
  std::deque<std::vector<uint8_t>> queue_;
  size_t queued_ = 0;  // also counts what is left of the chunk being written
  bool finishing_ = false;
  bool closed_ = false;
  bool close_sent_ = false;
};

}  // namespace marlinth::daemon::bridge
