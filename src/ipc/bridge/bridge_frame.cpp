/*
 * Turns bridge frames and the places in Open payloads into bytes and back, and copies a channel's
 * local stream into frames. Integers are little-endian and built by shifts, so the host's byte
 * order doesn't matter. Reading and writing a frame take no lock themselves; the pump holds the
 * shared writer's lock around its gate check and the write that follows.
 */
#include "ipc/bridge/bridge_frame.hpp"

#include <cstring>
#include <limits>

namespace marlinth::ipc::bridge {

namespace {

// Kind (1), channel (4) and payload length (4), which is why the length is read at offset 5.
constexpr size_t kHeaderSize = 9;
// The tag byte and an eight-byte session id.
constexpr size_t kSessionPlaceSize = 9;

uint32_t read_u32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void put_u32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// Sizes must match exactly: a known tag with missing or extra bytes names no place.
std::optional<Place> parse_place(std::span<const uint8_t> payload) {
  if (payload.size() == 1 && payload[0] == 0) return PlaceCoordinator{};
  if (payload.size() == 1 && payload[0] == 2) return PlaceInfo{};
  if (payload.size() == kSessionPlaceSize && payload[0] == 1) {
    uint64_t id = 0;
    for (int i = 0; i < 8; ++i) id |= static_cast<uint64_t>(payload[1 + i]) << (8 * i);
    return PlaceSession{SessionId{id}};
  }
  return std::nullopt;
}

// The inverse of parse_place. Session 258 gives 1, 2, 1 and then six zeros.
std::vector<uint8_t> place_payload(const Place& place) {
  if (std::holds_alternative<PlaceCoordinator>(place)) return {0};
  if (std::holds_alternative<PlaceInfo>(place)) return {2};
  std::vector<uint8_t> payload{1};
  const uint64_t id = std::get<PlaceSession>(place).id.value;
  for (int i = 0; i < 8; ++i) payload.push_back(static_cast<uint8_t>(id >> (8 * i)));
  return payload;
}

std::expected<std::optional<BridgeFrame>, IoError> read_bridge_frame(ByteReader& reader) {
  uint8_t header[kHeaderSize];
  auto got = read_exact_or_end(reader, header);
  if (!got) return std::unexpected(std::move(got.error()));
  // The stream ended before a header's first byte, the only point where an end is not an error.
  if (*got == 0) return std::optional<BridgeFrame>{};
  const uint32_t length = read_u32(header + 5);
  // Checked before the payload vector is made, so a huge declared length allocates nothing.
  if (length > MAX_BRIDGE_FRAME)
    return std::unexpected(IoError::invalid_data("a bridge frame is too long"));
  BridgeFrame frame{header[0], read_u32(header + 1), std::vector<uint8_t>(length)};
  // An empty payload must skip the read: read_exact_or_end gives 0 for an empty buffer, which the
  // check below would take for a lost body.
  if (length > 0) {
    auto body = read_exact_or_end(reader, frame.payload);
    if (!body) return std::unexpected(std::move(body.error()));
    if (*body == 0) return std::unexpected(IoError::unexpected_eof());
  }
  return std::optional<BridgeFrame>(std::move(frame));
}

std::expected<void, IoError> write_bridge_frame(ByteWriter& writer, BridgeFrameKind kind,
                                                uint32_t channel,
                                                std::span<const uint8_t> payload) {
  if (payload.size() > std::numeric_limits<uint32_t>::max()) {
    return std::unexpected(
        IoError::invalid_input("a bridge frame payload does not fit its length field"));
  }
  // Header and payload go into one buffer, so that the frame is passed on in a single write_all.
  std::vector<uint8_t> frame(kHeaderSize + payload.size());
  frame[0] = static_cast<uint8_t>(kind);
  put_u32(frame.data() + 1, channel);
  put_u32(frame.data() + 5, static_cast<uint32_t>(payload.size()));
  if (!payload.empty()) std::memcpy(frame.data() + kHeaderSize, payload.data(), payload.size());
  if (auto written = writer.write_all(frame); !written) return written;
  return writer.flush();
}

void pump_bridge_out(std::unique_ptr<ByteReader> local, SharedWriter& out, uint32_t channel,
                     const FrameGate& gate) {
  const auto open_for = [&](BridgeFrameKind kind) { return !gate || gate(kind); };
  std::vector<uint8_t> buffer(BRIDGE_CHUNK);
  for (;;) {
    // Read without the lock, so a quiet channel waiting here doesn't hold up the others.
    auto got = local->read_some(buffer);
    // A failed read ends the channel just as the end of the stream does.
    if (!got || *got == 0) {
      std::lock_guard guard(out.lock);
      if (open_for(BridgeFrameKind::Close))
        (void)write_bridge_frame(out.writer, BridgeFrameKind::Close, channel, {});
      return;
    }
    // Held from the gate's answer until the frame is written, so that a close made under the same
    // lock can't fall between the two.
    std::lock_guard guard(out.lock);
    if (!open_for(BridgeFrameKind::Data)) return;
    if (!write_bridge_frame(out.writer, BridgeFrameKind::Data, channel,
                            std::span(buffer).first(*got)))
      return;
  }
}

}  // namespace marlinth::ipc::bridge
