#pragma once
// The bridge's frame loop: reads bridge frames from the application (the
// bridge's standard input) one at a time on the calling thread, opens each
// channel's place, queues Data for its local peer and passes Close on, while
// each channel's threads carry the rest (bridge/channel.hpp). Every frame to
// the application goes out whole through one shared writer.
//
// Bounds: at most kMaxChannels channels alive at once (an Open beyond is
// refused), each holding at most kChannelQueueLimit bytes for its peer.
//
// Endings: the input ending between frames is success; the channels are
// finished as if the application had closed each, and their replies get up to
// kDrainPatience to reach the application. A frame that cannot be read, or a
// control frame that cannot be written, is the failure returned; the channels
// are then shut at once. Either way the relay returns only when the channels'
// threads are done, or a short while after it gave up on them.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

#include "base/error.hpp"
#include "daemon/bridge/local_peer.hpp"
#include "ipc/bridge/bridge_frame.hpp"
#include "ipc/byte_stream.hpp"

namespace marlinth::daemon::bridge {

// A channel per open terminal, control connection and info request of one
// application, with room to spare; each costs two threads and a socket.
inline constexpr size_t kMaxChannels = 1024;
// How long replies still on their way get at the end of input.
inline constexpr std::chrono::seconds kDrainPatience{10};

// Connects a channel to its place, or gives the refusal (its chain is the
// text sent).
using PlaceOpener = std::function<base::Result<LocalPeer>(const ipc::bridge::Place&)>;

[[nodiscard]] base::Status relay_bridge(ipc::ByteReader& input, ipc::ByteWriter& output,
                                        const PlaceOpener& open_place);

}  // namespace marlinth::daemon::bridge
