/*
 * Compiles the wire code of CoordinatorRequest once, wraps it for bodies and whole frames, and
 * reduces the four session-start forms to one SessionStart, so later code need not tell them
 * apart.
 */
#include "ipc/protocol/requests.hpp"

namespace marlinth::ipc::codec {
MARLINTH_IPC_DEFINE_DERIVED_WIRE(CoordinatorRequest)
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc {

MARLINTH_IPC_DEFINE_VARIANT_CLASS(CoordinatorRequest)

std::optional<SessionStart> session_start(const CoordinatorRequest& request) {
  // The request holds one alternative, so at most one of these tests succeeds. The fields are
  // copied, and the result does not depend on the request staying alive.
  if (const auto* r = std::get_if<request::StartSession>(&request))
    return SessionStart{r->launch, r->size, {}, {}, {}};
  if (const auto* r = std::get_if<request::StartSessionTerm>(&request)) {
    // The last empty initializer leaves the origin absent, not an empty string. Only
    // StartSessionFrom sets it, and there even an empty text counts as present.
    return SessionStart{r->launch, r->size, r->term_options, {}, {}};
  }
  if (const auto* r = std::get_if<request::StartSessionShell>(&request)) {
    return SessionStart{r->launch, r->size, r->term_options, r->shell_options, {}};
  }
  if (const auto* r = std::get_if<request::StartSessionFrom>(&request)) {
    return SessionStart{r->launch, r->size, r->term_options, r->shell_options, r->from};
  }
  return std::nullopt;
}

void encode_request(codec::BodyEncoder& out, const CoordinatorRequest& request) {
  codec::encode(out, request);
}
codec::Decoded<CoordinatorRequest> decode_request(codec::BodyDecoder& in) {
  return codec::decode<CoordinatorRequest>(in);
}

std::expected<CoordinatorRequest, FrameError> read_request(ByteReader& reader) {
  return read_frame<CoordinatorRequest>(reader);
}
std::expected<void, FrameError> send_request(ByteWriter& writer,
                                             const CoordinatorRequest& request) {
  return write_frame(writer, request);
}

}  // namespace marlinth::ipc
