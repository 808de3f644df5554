#pragma once
// One open channel of the bridge and the two threads that serve it.
//
// Bytes from the application wait in the channel's own queue, at most
// kChannelQueueLimit of them, and a "bridge-in" thread writes them to the
// local peer, so the relay never waits for a slow peer and one stuck peer
// cannot stall the other channels. A "bridge-out" thread copies what the peer
// sends to the application as Data frames (ipc::bridge::pump_bridge_out).
//
// Ends of a channel:
//  - `finish` (the application's Close, or the end of its input): everything
//    queued is written first, then only the writing half is shut, so replies
//    already on their way still reach the application before the pump's Close;
//  - `close_here` (the relay or the writer gave up on the peer: a write
//    failed, the queue overflowed, or the peer took nothing for
//    kStuckPeerPatience): the queue is dropped, both directions are shut, a
//    warning is logged and a Close frame is sent for the channel.
// The channel lives until the table and both threads have let go of it; its
// LiveChannels count goes down then.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "daemon/bridge/local_peer.hpp"
#include "ipc/bridge/bridge_frame.hpp"

namespace marlinth::daemon::bridge {

// What one channel holds for its peer: room for a few large frames of a paste,
// while 1,024 channels all full still fit in memory.
inline constexpr size_t kChannelQueueLimit = 4 * 1024 * 1024;
// A local peer that takes no byte for this long is taken for stuck.
inline constexpr std::chrono::seconds kStuckPeerPatience{10};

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

enum class Admitted { Queued, Overflow, Closed };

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

  // Queues bytes for the peer; never waits.
  Admitted admit(std::vector<uint8_t> bytes);
  void finish();
  // Sends Close unless the channel was closed here before; gives that
  // write's result.
  std::expected<void, ipc::IoError> close_here(ipc::bridge::SharedWriter& out,
                                               std::string_view reason);
  // Shuts the peer without a word to the application: the relay is ending.
  void close_quietly();
  bool closed();

 private:
  void write_queue(ipc::bridge::SharedWriter& out);
  // Marks the channel closed; false when it already was.
  bool mark_closed();

  const uint32_t number_;
  std::unique_ptr<ipc::ByteReader> reader_;  // handed to the pump by `start`
  std::unique_ptr<LocalWriter> writer_;
  std::shared_ptr<LiveChannels> live_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::vector<uint8_t>> queue_;
  size_t queued_ = 0;  // also counts the chunk being written
  bool finishing_ = false;
  bool closed_ = false;
};

}  // namespace marlinth::daemon::bridge
