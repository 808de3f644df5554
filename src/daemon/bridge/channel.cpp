#include "daemon/bridge/channel.hpp"

#include <algorithm>
#include <utility>

#include "logging/log_setup.hpp"
#include "logging/thread.hpp"

namespace marlinth::daemon::bridge {
namespace {

// A frame from the application can be 1 MiB: the relay waiting for room gets
// it back in steps this size, so a slow peer is never mistaken for a full one.
constexpr size_t kRoomStep = ipc::bridge::BRIDGE_CHUNK;

}  // namespace

size_t LiveChannels::count() {
  std::lock_guard guard(mutex_);
  return count_;
}

bool LiveChannels::wait_none(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [this] { return count_ == 0; });
}

void LiveChannels::add() {
  std::lock_guard guard(mutex_);
  ++count_;
}

void LiveChannels::remove() {
  std::lock_guard guard(mutex_);
  --count_;
  changed_.notify_all();
}

Channel::Channel(uint32_t number, LocalPeer peer, std::shared_ptr<LiveChannels> live)
    : number_(number),
      reader_(std::move(peer.reader)),
      writer_(std::move(peer.writer)),
      live_(std::move(live)) {
  live_->add();
}

Channel::~Channel() {
  // Both threads are done with the peer: release it before counting down, so
  // a relay that waited for this channel finds its connection shut.
  writer_->abort();
  writer_.reset();
  live_->remove();
}

void Channel::start(const std::shared_ptr<Channel>& channel,
                    std::shared_ptr<ipc::bridge::SharedWriter> out) {
  logging::start_thread("bridge-in", [channel, out] { channel->write_queue(*out); }).detach();
  logging::start_thread("bridge-out", [channel, out,
                                       reader = std::move(channel->reader_)]() mutable {
    ipc::bridge::pump_bridge_out(
        std::move(reader), *out, channel->number_,
        [&channel](ipc::bridge::BridgeFrameKind kind) { return channel->pump_may_send(kind); });
  }).detach();
}

Admitted Channel::admit(std::vector<uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  if (closed_) return Admitted::Closed;
  if (bytes.empty()) return Admitted::Queued;
  const bool room = room_.wait_for(lock, kFullQueuePatience, [&] {
    return closed_ || queued_ + bytes.size() <= kChannelQueueLimit;
  });
  if (closed_) return Admitted::Closed;
  if (!room) return Admitted::StayedFull;
  queued_ += bytes.size();
  queue_.push_back(std::move(bytes));
  wake_.notify_one();
  return Admitted::Queued;
}

void Channel::finish() {
  std::lock_guard guard(mutex_);
  finishing_ = true;
  wake_.notify_one();
}

bool Channel::closed() {
  std::lock_guard guard(mutex_);
  return closed_;
}

bool Channel::mark_closed() {
  std::lock_guard guard(mutex_);
  if (closed_) return false;
  closed_ = true;
  queue_.clear();
  wake_.notify_one();
  room_.notify_all();
  return true;
}

bool Channel::claim_close() {
  std::lock_guard guard(mutex_);
  return !std::exchange(close_sent_, true);
}

bool Channel::pump_may_send(ipc::bridge::BridgeFrameKind kind) {
  std::lock_guard guard(mutex_);
  if (closed_ || close_sent_) return false;
  if (kind == ipc::bridge::BridgeFrameKind::Close) close_sent_ = true;
  return true;
}

void Channel::close_quietly() {
  if (mark_closed()) writer_->abort();
}

std::expected<void, ipc::IoError> Channel::close_here(ipc::bridge::SharedWriter& out,
                                                      std::string_view reason) {
  if (!mark_closed()) return {};
  // Logged before the socket is shut: the shut socket ends the reading pump,
  // whose Close can reach the application before this function's own.
  logging::logger("marlinthd::bridge")->warn("closed channel {}: {}", number_, reason);
  writer_->abort();
  std::lock_guard guard(out.lock);
  // The pump may have sent the Close already, when the peer ended first.
  if (!claim_close()) return {};
  return ipc::bridge::write_bridge_frame(out.writer, ipc::bridge::BridgeFrameKind::Close, number_,
                                         {});
}

void Channel::write_queue(ipc::bridge::SharedWriter& out) {
  for (;;) {
    std::vector<uint8_t> chunk;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return closed_ || finishing_ || !queue_.empty(); });
      if (closed_) return;
      if (queue_.empty()) {
        writer_->finish();
        return;
      }
      chunk = std::move(queue_.front());
      queue_.pop_front();
    }
    auto written = write_making_room(chunk);
    if (written) continue;
    const bool stuck = written.error().kind == ipc::IoErrorKind::TimedOut;
    (void)close_here(out, stuck ? "its local peer took nothing for 10 seconds"
                                : "writing to its local peer failed: " + written.error().text);
    return;
  }
}

std::expected<void, ipc::IoError> Channel::write_making_room(std::span<const uint8_t> chunk) {
  while (!chunk.empty()) {
    const auto slice = chunk.first(std::min(chunk.size(), kRoomStep));
    auto written = writer_->write_all(slice, kStuckPeerPatience);
    if (!written) return written;
    chunk = chunk.subspan(slice.size());
    std::lock_guard guard(mutex_);
    queued_ -= slice.size();
    room_.notify_all();
  }
  return {};
}

}  // namespace marlinth::daemon::bridge
