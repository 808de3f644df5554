/*
 * Multiplexes the application's channels over one input and one output. Relay::run reads a frame,
 * handle dispatches it by kind, and channels_ maps channel numbers to the Channel objects. An
 * error status from a handler concerns the whole relay and ends it through stop; a refused or
 * closed channel is dealt with on its own and returns success. Only the reading thread touches
 * channels_, so it has no lock, while out_ is shared with the channels' threads and is locked for
 * each frame sent here.
 */
#include "daemon/bridge/relay.hpp"

#include <memory>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "base/error.hpp"
#include "daemon/bridge/channel.hpp"
#include "daemon/daemon_error.hpp"

namespace marlinth::daemon::bridge {
namespace {

using ipc::bridge::BridgeFrame;
using ipc::bridge::BridgeFrameKind;
using ipc::bridge::SharedWriter;

// After giving up on channels that did not drain, the little time their
// threads need to notice their shut sockets.
constexpr std::chrono::seconds kShutPatience{1};

base::Error io_failure(const ipc::IoError& error) {
  return base::Error(error.text);
}

class Relay {
 public:
  Relay(ipc::ByteWriter& output, const PlaceOpener& open_place)
      // SharedWriter holds a mutex: it is made in place, never copied.
      : out_(new SharedWriter{{}, output}), open_place_(open_place) {}

  [[nodiscard]] base::Status run(ipc::ByteReader& input) {
    for (;;) {
      auto frame = ipc::bridge::read_bridge_frame(input);
      if (!frame) return stop(io_failure(frame.error()));
      // Two layers: the outer error is a failed read, the empty inner value is the input ending
      // between frames.
      if (!*frame) return drain();
      if (auto handled = handle(std::move(**frame)); !handled)
        return stop(std::move(handled.error()));
    }
  }

 private:
  [[nodiscard]] base::Status handle(BridgeFrame frame) {
    switch (static_cast<BridgeFrameKind>(frame.kind)) {
      case BridgeFrameKind::Open:
        return open(frame.channel, frame.payload);
      case BridgeFrameKind::Data:
        return data(frame.channel, std::move(frame.payload));
      case BridgeFrameKind::Close:
        close(frame.channel);
        return {};
      // These two kinds go from here to the application, so one that arrives is ignored, like an
      // unknown kind.
      case BridgeFrameKind::Opened:
      case BridgeFrameKind::Refused:
        return {};
    }
    return {};  // a kind this build does not know
  }

  [[nodiscard]] base::Status open(uint32_t number, std::span<const uint8_t> payload) {
    auto place = ipc::bridge::parse_place(payload);
    if (!place) return refuse(number, daemon_error(DaemonError::UnknownPlace).text());
    forget_closed();
    // An Open for a number in use replaces that channel, so it does not count.
    const bool replacing = channels_.contains(number);
    // The count comes from live_, not from the table's size, because a channel erased by close may
    // still be delivering replies. With 1023 alive a new number is let in; with 1024 it is
    // refused, but a number in use still passes.
    if (!replacing && live_->count() >= kMaxChannels)
      return refuse(number, daemon_error(DaemonError::TooManyChannels).text());
    // The new place is opened before the old channel is touched, so a refusal leaves the channel
    // that holds this number running.
    auto peer = open_place_(*place);
    if (!peer) return refuse(number, peer.error().chain());
    if (auto old = channels_.find(number); old != channels_.end()) {
      old->second->close_quietly();
      channels_.erase(old);
    }
    auto channel = std::make_shared<Channel>(number, std::move(*peer), live_);
    channels_.emplace(number, channel);
    // Opened must go out before the threads start, or their first Data could reach the application
    // ahead of it. The channel is already in the table, so stop closes it if this write fails.
    if (auto sent = send(BridgeFrameKind::Opened, number, {}); !sent) return sent;
    try {
      Channel::start(channel, out_);
    } catch (const std::system_error& failure) {
      // Failing to start a channel's threads ends the whole relay, not just this channel.
      return std::unexpected(base::os_error(failure.code().value()));
    }
    return {};
  }

  [[nodiscard]] base::Status data(uint32_t number, std::vector<uint8_t> payload) {
    auto found = channels_.find(number);
    // Data can still be on its way when its channel has already closed, so an unknown number is
    // dropped without an error.
    if (found == channels_.end()) return {};
    switch (found->second->admit(std::move(payload))) {
      case Admitted::Queued:
        return {};
      case Admitted::Closed:
        channels_.erase(found);
        return {};
      case Admitted::StayedFull: {
        // Moved out first, so that the channel outlives the erasure of its entry and can still
        // send its closing frame.
        auto channel = std::move(found->second);
        channels_.erase(found);
        auto sent = channel->close_here(*out_, "its 4 MiB queue stayed full for 10 seconds");
        if (!sent) return std::unexpected(io_failure(sent.error()));
        return {};
      }
    }
    return {};
  }

  void close(uint32_t number) {
    auto found = channels_.find(number);
    if (found == channels_.end()) return;
    // The entry goes at once although the peer may still answer, which frees the number for a new
    // Open.
    found->second->finish();
    channels_.erase(found);
  }

  [[nodiscard]] base::Status refuse(uint32_t number, const std::string& why) {
    return send(BridgeFrameKind::Refused, number,
                std::span(reinterpret_cast<const uint8_t*>(why.data()), why.size()));
  }

  [[nodiscard]] base::Status send(BridgeFrameKind kind, uint32_t number,
                                  std::span<const uint8_t> payload) {
    // Held for the whole frame, so that the pieces of two threads' frames cannot mix on the
    // output.
    std::lock_guard guard(out_->lock);
    if (auto written = ipc::bridge::write_bridge_frame(out_->writer, kind, number, payload);
        !written)
      return std::unexpected(io_failure(written.error()));
    return {};
  }

  // Channels a thread closed stay in the table until a frame names them;
  // they leave it before an Open counts what is alive.
  void forget_closed() {
    std::erase_if(channels_, [](const auto& entry) { return entry.second->closed(); });
  }

  // The end of input: every channel is finished as the application's Close
  // would, and what their peers still answer gets kDrainPatience to arrive.
  [[nodiscard]] base::Status drain() {
    // Weak pointers, so that this list does not itself keep a finished channel alive through the
    // wait.
    std::vector<std::weak_ptr<Channel>> draining;
    for (auto& [number, channel] : channels_) {
      channel->finish();
      draining.push_back(channel);
    }
    channels_.clear();
    // One deadline covers all channels together: 10 seconds to drain, then at most 1 more for
    // those shut. The result is success even when some had to be cut off.
    if (!live_->wait_none(std::chrono::steady_clock::now() + kDrainPatience)) {
      for (auto& weak : draining)
        if (auto channel = weak.lock()) channel->close_quietly();
      (void)live_->wait_none(std::chrono::steady_clock::now() + kShutPatience);
    }
    return {};
  }

  [[nodiscard]] base::Status stop(base::Error error) {
    // Unlike drain, this gives replies no time to arrive; the error that caused it is what the
    // caller gets.
    for (auto& [number, channel] : channels_) channel->close_quietly();
    channels_.clear();
    (void)live_->wait_none(std::chrono::steady_clock::now() + kShutPatience);
    return std::unexpected(std::move(error));
  }

  // Shared ownership, because a channel's thread may still be running when the last wait gives up
  // and the Relay is destroyed.
  std::shared_ptr<SharedWriter> out_;
  // A reference, so the opener must outlive the Relay; relay_bridge keeps the Relay within its own
  // call.
  const PlaceOpener& open_place_;
  std::shared_ptr<LiveChannels> live_ = std::make_shared<LiveChannels>();
  std::unordered_map<uint32_t, std::shared_ptr<Channel>> channels_;
};

}  // namespace

base::Status relay_bridge(ipc::ByteReader& input, ipc::ByteWriter& output,
                          const PlaceOpener& open_place) {
  Relay relay(output, open_place);
  return relay.run(input);
}

}  // namespace marlinth::daemon::bridge
