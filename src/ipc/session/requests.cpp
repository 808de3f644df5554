/*
 * Holds the single compiled copy of the request codec and thin wrappers that pair it with a bare
 * body or with a framed stream. Sending does not consult the version table, so the caller compares
 * the agreed version first.
 */
#include "ipc/session/requests.hpp"

#include "ipc/frame.hpp"
#include "ipc/hello.hpp"

namespace marlinth::ipc::codec {
MARLINTH_IPC_DEFINE_DERIVED_WIRE(session::SessionRequest)
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc::session {

MARLINTH_IPC_DEFINE_VARIANT_CLASS(SessionRequest)

namespace {

// Hosts older than these versions refuse or misread the request.
constexpr uint16_t kDescribeMinVersion = 4;
constexpr uint16_t kNotifyMinVersion = 7;
constexpr uint16_t kSetStatusMinVersion = 21;

}  // namespace

// A new alternative falls through to PROTOCOL_OLDEST unless it gets its own line here, so a
// request that older hosts do not know needs both a constant and a check.
uint16_t request_min_version(const SessionRequest& request) {
  if (std::holds_alternative<request::Describe>(request)) return kDescribeMinVersion;
  if (std::holds_alternative<request::Notify>(request)) return kNotifyMinVersion;
  if (std::holds_alternative<request::SetStatus>(request)) return kSetStatusMinVersion;
  return PROTOCOL_OLDEST;
}

void encode_session_request(const SessionRequest& request, codec::BodyEncoder& out) {
  codec::encode(out, request);
}

codec::Decoded<SessionRequest> decode_session_request(std::span<const uint8_t> body) {
  codec::BodyDecoder in(body);
  return codec::decode<SessionRequest>(in);
}

std::expected<SessionRequest, FrameError> read_session_request(ByteReader& reader) {
  return read_frame<SessionRequest>(reader);
}

std::expected<void, FrameError> send_session_request(ByteWriter& writer,
                                                     const SessionRequest& request) {
  return write_frame(writer, request);
}

}  // namespace marlinth::ipc::session
