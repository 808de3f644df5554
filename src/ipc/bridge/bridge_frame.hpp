#pragma once
// Bridge frames: how `marlinthd bridge` carries many channels between a remote
// application and the places on this computer over its standard input and
// output. A frame is kind (1 byte), channel (u32 LE), payload length (u32 LE),
// payload. These are unrelated to message frames: a channel's Data payloads
// are the raw bytes of its stream, copied without looking into them.
//
// All writers of one standard output share one lock and write each frame
// whole under it, so frames of different channels never interleave.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "ipc/byte_stream.hpp"
#include "ipc/io_error.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::ipc::bridge {

// The largest payload a reader accepts (1 MiB); senders keep within it.
inline constexpr uint32_t MAX_BRIDGE_FRAME = 0x100000;
// The largest Data payload the pump sends, so bulk output moves in steps.
inline constexpr size_t BRIDGE_CHUNK = 65536;

enum class BridgeFrameKind : uint8_t { Open = 1, Opened = 2, Refused = 3, Data = 4, Close = 5 };

struct BridgeFrame {
  uint8_t kind = 0;  // as read: judging it is the caller's
  uint32_t channel = 0;
  std::vector<uint8_t> payload;
};

// The payload of an Open frame: where the channel goes.
struct PlaceCoordinator {
  friend bool operator==(const PlaceCoordinator&, const PlaceCoordinator&) = default;
};
struct PlaceSession {
  SessionId id;
  friend bool operator==(const PlaceSession&, const PlaceSession&) = default;
};
struct PlaceInfo {
  friend bool operator==(const PlaceInfo&, const PlaceInfo&) = default;
};
using Place = std::variant<PlaceCoordinator, PlaceSession, PlaceInfo>;

// Nothing when the payload names no place (the bridge answers Refused).
std::optional<Place> parse_place(std::span<const uint8_t> payload);
std::vector<uint8_t> place_payload(const Place& place);

// One frame; nothing at a clean end of the stream between frames.
[[nodiscard]] std::expected<std::optional<BridgeFrame>, IoError> read_bridge_frame(
    ByteReader& reader);

[[nodiscard]] std::expected<void, IoError> write_bridge_frame(ByteWriter& writer,
                                                              BridgeFrameKind kind,
                                                              uint32_t channel,
                                                              std::span<const uint8_t> payload);

// The bridge's standard output, shared by every channel's pump and its main loop.
struct SharedWriter {
  std::mutex lock;
  ByteWriter& writer;
};

// Asked under the shared writer's lock before each frame a pump sends: false
// once the channel was closed elsewhere, so nothing more goes out for a number
// the application may already have opened again. A true answer for Close also
// records that the channel's one Close is on its way.
using FrameGate = std::function<bool(BridgeFrameKind)>;

// Copies one channel's local connection to the shared writer as Data frames
// (one per read, at most BRIDGE_CHUNK bytes) until it ends, then sends one
// Close. Stops silently when the shared writer fails or `gate` (when given)
// says no.
void pump_bridge_out(std::unique_ptr<ByteReader> local, SharedWriter& out, uint32_t channel,
                     const FrameGate& gate = {});

}  // namespace marlinth::ipc::bridge
