#include "ipc/session_id.hpp"

#include <fmt/format.h>

namespace marlinth::ipc {

std::string format_session_id(SessionId id) {
  return fmt::format("{:016x}", id.value);
}

std::optional<SessionId> parse_session_id(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (value > (UINT64_MAX >> 4)) return std::nullopt;
    value = (value << 4) | digit;
  }
  return SessionId{value};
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
  return id;
}

}  // namespace marlinth::ipc::codec
