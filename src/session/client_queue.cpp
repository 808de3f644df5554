#include "session/client_queue.hpp"

#include <sys/socket.h>

#include <system_error>

#include <fmt/format.h>

#include "logging/log_setup.hpp"
#include "logging/thread.hpp"
#include "session/latency_events.hpp"
#include "session/log_targets.hpp"

namespace marlinth::session {

Offered offer(EventSender& sender, ipc::session::SessionEvent event) {
  auto sent = sender.try_send(std::move(event));
  if (sent) return Offered::Queued;
  return sent.error().reason == base::ChannelError::Full ? Offered::Full : Offered::Gone;
}

bool offer_until(EventSender& sender, ipc::session::SessionEvent event,
                 LoopClock::time_point deadline) {
  return sender.send_until(std::move(event), deadline).has_value();
}

base::Result<ClientLink> start_sender(ClientId id, ipc::ConnectionWriter writer, int socket) {
  auto [sender, receiver] = base::bounded_channel<ipc::session::SessionEvent>(kClientQueueEvents);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  try {
    logging::start_thread(fmt::format("client-{}-sender", id), [id, writer = std::move(writer),
                                                                socket,
                                                                receiver = std::move(receiver),
                                                                finished]() mutable {
      send_client(id, std::move(writer), socket, std::move(receiver));
      finished->store(true);
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(base::os_error(error.code().value()));
  }
  return ClientLink{std::move(sender), std::move(finished)};
}

void send_client(ClientId id, ipc::ConnectionWriter writer, int socket, EventReceiver queue) {
  for (;;) {
    auto event = queue.receive();
    if (!event) {
      // Dropped or told everything: the client reads the end of the stream.
      ::shutdown(socket, SHUT_WR);
      return;
    }
    writer.set_deadline(LoopClock::now() + kWriteDeadline);
    auto written = ipc::session::write_session_event(writer, *event);
    if (!written) {
      auto log = logging::logger(kClientsLog);
      if (written.error().kind == ipc::FrameErrorKind::Io &&
          written.error().io.kind == ipc::IoErrorKind::TimedOut)
        log->warn("client {} isn't reading its updates; dropping it", id);
      else
        log->debug("sending to a client failed: {}", written.error().text());
      // Half a frame may have gone out: nothing more can be said on this
      // connection, and the client's receiver must see the end too.
      ::shutdown(socket, SHUT_RDWR);
      return;
    }
    if (const auto* update = std::get_if<ipc::session::event::Update>(&*event))
      record_latency_event(latency_event::kUpdateWritten, update->update.number);
  }
}

}  // namespace marlinth::session
