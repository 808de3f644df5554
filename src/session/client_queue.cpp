#include "session/client_queue.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "logging/log_setup.hpp"
#include "logging/thread.hpp"
#include "session/latency_events.hpp"
#include "session/log_targets.hpp"

namespace marlinth::session {

namespace {

// Frames written to memory, for the loop's one write of a client's first
// events.
class FrameBuffer final : public ipc::ByteWriter {
 public:
  [[nodiscard]] std::expected<void, ipc::IoError> write_all(
      std::span<const uint8_t> bytes) override {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return {};
  }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Writes a frame in pieces, each with a fresh deadline: a client that reads
// takes a big frame (an image's 8 MiB chunk) as fast as it can, however slow
// that is, and only one that takes nothing for `kWriteDeadline` is dropped.
class ProgressWriter final : public ipc::ByteWriter {
 public:
  explicit ProgressWriter(ipc::ConnectionWriter& writer) : writer_(writer) {}
  [[nodiscard]] std::expected<void, ipc::IoError> write_all(
      std::span<const uint8_t> bytes) override {
    while (!bytes.empty()) {
      const auto piece = bytes.first(std::min(bytes.size(), kWritePiece));
      writer_.set_deadline(LoopClock::now() + kWriteDeadline);
      if (auto written = writer_.write_all(piece); !written) return written;
      bytes = bytes.subspan(piece.size());
    }
    return {};
  }

 private:
  // Well inside a socket's buffer, so a reading client takes it at once.
  static constexpr size_t kWritePiece = 64 * 1024;
  ipc::ConnectionWriter& writer_;
};

// Half a frame may have gone out: nothing more can be said on this
// connection, and the client's receiver must see the end too.
void drop_client(ClientId id, int socket, const ipc::FrameError& error) {
  auto log = logging::logger(kClientsLog);
  if (error.kind == ipc::FrameErrorKind::Io && error.io.kind == ipc::IoErrorKind::TimedOut)
    log->warn("client {} isn't reading its updates; dropping it", id);
  else
    log->debug("sending to a client failed: {}", error.text());
  ::shutdown(socket, SHUT_RDWR);
}

// Writes the queued events, one frame at a time, while the socket takes them
// without waiting; what is left of the frame it stopped in goes to the
// sender, and the events after it stay queued. None: an event could not be
// encoded, and the client is dropped as its sender would drop it.
std::optional<UnsentBytes> write_queued_now(ClientId id, ipc::ConnectionWriter& writer, int socket,
                                            EventReceiver& events) {
  while (auto event = events.try_receive()) {
    FrameBuffer frame;
    if (auto encoded = ipc::session::write_session_event(frame, *event); !encoded) {
      drop_client(id, socket, encoded.error());
      return std::nullopt;
    }
    std::vector<uint8_t>& bytes = frame.bytes();
    // A failed write is left to the sender, which meets the failure again
    // and ends the connection as it does for any other.
    const size_t written = writer.write_now(bytes).value_or(0);
    if (written < bytes.size()) {
      bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(written));
      return std::move(bytes);
    }
  }
  return UnsentBytes{};
}

}  // namespace

Offered offer(EventSender& sender, ipc::session::SessionEvent event) {
  auto sent = sender.try_send(std::move(event));
  if (sent) return Offered::Queued;
  return sent.error().reason == base::ChannelError::Full ? Offered::Full : Offered::Gone;
}

bool offer_until(EventSender& sender, ipc::session::SessionEvent event,
                 LoopClock::time_point deadline) {
  return sender.send_until(std::move(event), deadline).has_value();
}

OpenedQueue open_client_queue() {
  auto [sender, receiver] = base::bounded_channel<ipc::session::SessionEvent>(kClientQueueEvents);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  return OpenedQueue{ClientLink{std::move(sender), finished}, std::move(receiver),
                     std::move(finished)};
}

base::Status start_sender(ClientId id, ipc::ConnectionWriter writer, int socket,
                          OpenedQueue queue) {
  auto unsent = write_queued_now(id, writer, socket, queue.events);
  if (!unsent) {
    queue.finished->store(true);
    return {};
  }
  try {
    logging::start_thread(fmt::format("client-{}-sender", id), [id, writer = std::move(writer),
                                                                socket,
                                                                events = std::move(queue.events),
                                                                unsent = std::move(*unsent),
                                                                finished =
                                                                    queue.finished]() mutable {
      send_client(id, std::move(writer), socket, std::move(events), std::move(unsent));
      finished->store(true);
    }).detach();
  } catch (const std::system_error& error) {
    queue.finished->store(true);
    return std::unexpected(base::os_error(error.code().value()));
  }
  return {};
}

void send_client(ClientId id, ipc::ConnectionWriter writer, int socket, EventReceiver queue,
                 UnsentBytes unsent) {
  ProgressWriter progress(writer);
  if (!unsent.empty()) {
    if (auto written = progress.write_all(unsent); !written)
      return drop_client(id, socket, ipc::FrameError::from_io(written.error()));
  }
  for (;;) {
    auto event = queue.receive();
    if (!event) {
      // Dropped or told everything: the client reads the end of the stream.
      ::shutdown(socket, SHUT_WR);
      return;
    }
    auto written = ipc::session::write_session_event(progress, *event);
    if (!written) return drop_client(id, socket, written.error());
    if (const auto* update = std::get_if<ipc::session::event::Update>(&*event))
      record_latency_event(latency_event::kUpdateWritten, update->update.number);
  }
}

}  // namespace marlinth::session
