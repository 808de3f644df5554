/*
 * Keeps both directions branching on the same key value, since a byte read or skipped on one side
 * alone would shift everything after it in the body.
 */
#include "ipc/session/input_events.hpp"

namespace marlinth::ipc::codec {

void Wire<core::key::Named>::encode(BodyEncoder& out, const core::key::Named& named) {
  codec::encode(out, named.key);
  if (named.key == core::NamedKey::F) out.encode_u8(named.function_number);
}

Decoded<core::key::Named> Wire<core::key::Named>::decode(BodyDecoder& in) {
  auto key = codec::decode<core::NamedKey>(in);
  if (!key) return std::unexpected(key.error());
  // Keys other than `F` decode with number 0.
  core::key::Named named{*key, 0};
  if (*key == core::NamedKey::F) {
    auto number = in.decode_u8();
    if (!number) return std::unexpected(number.error());
    named.function_number = *number;
  }
  return named;
}

}  // namespace marlinth::ipc::codec
