#include "ipc/session/input_events.hpp"

namespace marlinth::ipc::codec {

void Wire<session::key::Named>::encode(BodyEncoder& out, const session::key::Named& named) {
  codec::encode(out, named.key);
  if (named.key == session::NamedKey::F) out.encode_u8(named.function_number);
}

Decoded<session::key::Named> Wire<session::key::Named>::decode(BodyDecoder& in) {
  auto key = codec::decode<session::NamedKey>(in);
  if (!key) return std::unexpected(key.error());
  session::key::Named named{*key, 0};
  if (*key == session::NamedKey::F) {
    auto number = in.decode_u8();
    if (!number) return std::unexpected(number.error());
    named.function_number = *number;
  }
  return named;
}

}  // namespace marlinth::ipc::codec
