#pragma once
// The ID of a session and of the pane showing it: a 64-bit number, written as
// exactly 16 lower-case hexadecimal digits in text (endpoint names, the
// environment, command lines, layout records) and as a u64 varint in the
// coordinator protocol's own fields.

#include <compare>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/parse_number.hpp"
#include "ipc/codec/codec.hpp"

namespace marlinth::ipc {

struct SessionId {
  uint64_t value = 0;
  friend auto operator<=>(const SessionId&, const SessionId&) = default;
};

std::string format_session_id(SessionId id);

// Base 16: one leading "+" allowed, then digits of either case whose value fits
// in 64 bits (leading zeros do not count). Nothing else parses.
[[nodiscard]] std::expected<SessionId, base::NumberError> parse_session_id(std::string_view text);

// A new ID: a keyed hash of our pid and the clock, keyed afresh each draw, so
// unguessable and practically never equal to an earlier one (the caller
// draws again on the rare clash with an ID it knows).
SessionId draw_session_id();

}  // namespace marlinth::ipc

namespace marlinth::ipc::codec {

template <>
struct Wire<SessionId> {
  static void encode(BodyEncoder& out, SessionId id) { out.encode_u64(id.value); }
  [[nodiscard]] static Decoded<SessionId> decode(BodyDecoder& in) {
    return map_value(in.decode_u64(), [](uint64_t v) { return SessionId{v}; });
  }
};

// An optional session ID as layout records carry it: an optional text of the
// 16 hex digits. Text that is not a session ID is refused as UnknownVariant.
struct SessionIdText {
  static void encode(BodyEncoder& out, const std::optional<SessionId>& id);
  [[nodiscard]] static Decoded<std::optional<SessionId>> decode(BodyDecoder& in);
};

}  // namespace marlinth::ipc::codec
