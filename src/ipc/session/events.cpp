#include "ipc/session/events.hpp"

#include <array>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "ipc/frame.hpp"

namespace marlinth::ipc::codec {
MARLINTH_IPC_DEFINE_DERIVED_WIRE(session::SessionEvent)
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc::session {

MARLINTH_IPC_DEFINE_VARIANT_CLASS(SessionEvent)

namespace {

// The lowest agreed version that knows each event, by wire index. Answers
// and screen updates existed from the first version.
constexpr std::array<uint16_t, std::variant_size_v<SessionEvent>> kEventMinVersion{
    1,   // Update
    1,   // Copied
    1,   // SearchResults
    1,   // Exited
    3,   // WorkingDirectory
    1,   // Description
    6,   // Blocks
    6,   // FirstBlock
    7,   // Notifications
    9,   // ShellId
    1,   // ReplayInfo
    13,  // ImageData
    13,  // Placements
    13,  // ImagesRemoved
    14,  // Highlights
    15,  // HighlightsRemoved
    16,  // BlockLabels
    1,   // Running
    18,  // ClipboardStore
    18,  // ClipboardLoad
    20,  // Progress
    21,  // LegacyStatus
    22,  // Folds
    23,  // Restricted
    26,  // TopStatus
    27,  // Statuses
    29,  // Problems
    31,  // SizeNotFollowed
    32,  // Viewers
    1,   // Recording
    36,  // TmuxState
};

// From this version on, clients get TopStatus in place of LegacyStatus.
constexpr uint16_t kTopStatusVersion = 26;
// Clients before this version know no trigger as a notice source.
constexpr uint16_t kTriggerSourceVersion = 14;

// An image chunk's frame: the fields before the pixels are encoded, the
// pixels written straight from the buffer they share, so a chunk of 8 MiB
// is not copied twice more on its way out. The bytes are those of
// `write_frame`.
constexpr uint32_t kImageDataIndex = 11;
static_assert(
    std::is_same_v<std::variant_alternative_t<kImageDataIndex, SessionEvent>, event::ImageData>);

[[nodiscard]] std::expected<void, FrameError> write_image_chunk(ByteWriter& writer,
                                                                const event::ImageData& chunk) {
  const auto pixels = chunk.bytes.span();
  codec::BodyEncoder head;
  head.encode_variant(kImageDataIndex);
  head.encode_u64(chunk.key);
  head.encode_u32(chunk.width);
  head.encode_u32(chunk.height);
  head.encode_u32(chunk.offset);
  head.encode_len(pixels.size());
  const uint64_t length = head.bytes().size() + pixels.size();
  if (length > MAX_FRAME) return std::unexpected(FrameError::too_large(length, MAX_FRAME));
  std::vector<uint8_t> prefix(4);
  for (int i = 0; i < 4; ++i) prefix[i] = static_cast<uint8_t>(length >> (8 * i));
  prefix.insert(prefix.end(), head.bytes().begin(), head.bytes().end());
  if (auto written = writer.write_all(prefix); !written)
    return std::unexpected(FrameError::from_io(written.error()));
  if (auto written = writer.write_all(pixels); !written)
    return std::unexpected(FrameError::from_io(written.error()));
  if (auto flushed = writer.flush(); !flushed)
    return std::unexpected(FrameError::from_io(flushed.error()));
  return {};
}

}  // namespace

bool event_allowed(const SessionEvent& event, uint16_t version) {
  if (version < kEventMinVersion[event.index()]) return false;
  if (std::holds_alternative<event::LegacyStatus>(event)) return version < kTopStatusVersion;
  return true;
}

std::vector<Notification> notifications_for_version(std::vector<Notification> notifications,
                                                    uint16_t version) {
  if (version >= kTriggerSourceVersion) return notifications;
  for (Notification& notification : notifications) {
    if (std::holds_alternative<notice_source::Trigger>(notification.source))
      notification.source = notice_source::Command{};
  }
  return notifications;
}

void encode_session_event(codec::BodyEncoder& out, const SessionEvent& event) {
  codec::encode(out, event);
}

std::expected<std::vector<uint8_t>, codec::CodecError> encode_session_event(
    const SessionEvent& event) {
  codec::BodyEncoder out;
  codec::encode(out, event);
  if (out.failure()) return std::unexpected(*out.failure());
  return std::move(out).take();
}

codec::Decoded<SessionEvent> decode_session_event(codec::BodyDecoder& in) {
  return codec::decode<SessionEvent>(in);
}

std::expected<SessionEvent, FrameError> read_session_event(ByteReader& reader) {
  return read_frame<SessionEvent>(reader);
}

std::expected<void, FrameError> write_session_event(ByteWriter& writer, const SessionEvent& event) {
  if (const auto* chunk = std::get_if<event::ImageData>(&event))
    return write_image_chunk(writer, *chunk);
  return write_frame(writer, event);
}

}  // namespace marlinth::ipc::session
