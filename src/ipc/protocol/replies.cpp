/*
 * Compiles the wire code of CoordinatorReply once and offers it in two forms: encode_reply and
 * decode_reply for a bare message body, send_reply and read_reply for a whole frame on a byte
 * stream.
 */
#include "ipc/protocol/replies.hpp"

namespace marlinth::ipc::codec {
MARLINTH_IPC_DEFINE_DERIVED_WIRE(CoordinatorReply)
}  // namespace marlinth::ipc::codec

namespace marlinth::ipc {

MARLINTH_IPC_DEFINE_VARIANT_CLASS(CoordinatorReply)

void encode_reply(codec::BodyEncoder& out, const CoordinatorReply& reply) {
  codec::encode(out, reply);
}
codec::Decoded<CoordinatorReply> decode_reply(codec::BodyDecoder& in) {
  return codec::decode<CoordinatorReply>(in);
}

std::expected<CoordinatorReply, FrameError> read_reply(ByteReader& reader) {
  return read_frame<CoordinatorReply>(reader);
}
std::expected<void, FrameError> send_reply(ByteWriter& writer, const CoordinatorReply& reply) {
  return write_frame(writer, reply);
}

}  // namespace marlinth::ipc
