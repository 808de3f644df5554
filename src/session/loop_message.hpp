#pragma once
// What the client threads tell the serve loop, on one unbounded channel (so a
// receiver never waits on the loop). Messages of one client arrive in the
// order that client sent them; messages of different clients interleave in
// arrival order. Every sender wakes the loop after a send.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session/requests.hpp"
#include "session/client_id.hpp"

namespace marlinth::session {

using LoopClock = std::chrono::steady_clock;

namespace loop_message {
// A client passed the hello unrestricted; the loop starts its sender.
struct Connected {
  ClientId client;
  uint16_t protocol = 0;
  ipc::ConnectionWriter writer;
  int socket = -1;  // the connection's descriptor, kept open by `writer`
};
struct Request {
  ClientId client;
  ipc::session::SessionRequest request;
  LoopClock::time_point read_at;
};
struct Disconnected {
  ClientId client;
  // Why the host ended the connection, when it did: the loop tells the
  // client (as `SessionEvent::Restricted`) after what is queued for it.
  std::optional<std::string> reason;
};
}  // namespace loop_message

using LoopMessage =
    std::variant<loop_message::Connected, loop_message::Request, loop_message::Disconnected>;
using LoopSender = base::Sender<LoopMessage>;
using LoopReceiver = base::Receiver<LoopMessage>;

}  // namespace marlinth::session
