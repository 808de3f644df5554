#include "ipc/session_id.hpp"

#include <fmt/format.h>

namespace marlinth::ipc {

std::string format_session_id(SessionId id) {
  return fmt::format("{:016x}", id.value);
}

std::expected<SessionId, base::NumberError> parse_session_id(std::string_view text) {
  auto value = base::parse_hex_u64(text);
  if (!value) return std::unexpected(value.error());
  return SessionId{*value};
}

}  // namespace marlinth::ipc

namespace marlinth::ipc::codec {

void SessionIdText::encode(BodyEncoder& out, const std::optional<SessionId>& id) {
  out.encode_bool(id.has_value());
  if (id) out.encode_string(format_session_id(*id));
}

Decoded<std::optional<SessionId>> SessionIdText::decode(BodyDecoder& in) {
  auto text = Wire<std::optional<std::string>>::decode(in);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<SessionId>{};
  auto id = parse_session_id(**text);
  if (!id) return std::unexpected(CodecError{CodecErrorKind::UnknownVariant});
  return std::optional<SessionId>{*id};
}

}  // namespace marlinth::ipc::codec
