/*
 * Draws, prints and parses session IDs, and carries an optional one through the codec as text. The
 * codec functions share the formatter and parser with other callers, so both text forms stay in
 * step. Drawing keeps no state: each call makes its own key and input.
 */
#include "ipc/session_id.hpp"

#include <unistd.h>

#include <chrono>
#include <random>
#include <vector>

#include <fmt/format.h>

#include "base/siphash.hpp"

namespace marlinth::ipc {

namespace {

void append_little_endian(std::vector<uint8_t>& out, uint64_t value, size_t bytes) {
  // Bytes past the eighth are zero, because shifting a 64-bit value by 64 or more is undefined.
  // The 16-byte clock field below relies on this.
  for (size_t i = 0; i < bytes; ++i)
    out.push_back(i < 8 ? static_cast<uint8_t>(value >> (8 * i)) : 0);
}

}  // namespace

SessionId draw_session_id() {
  std::random_device random;
  auto word = [&random] { return (uint64_t{random()} << 32) | random(); };
  const base::SipKey key{word(), word()};
  std::vector<uint8_t> input;
  append_little_endian(input, static_cast<uint32_t>(::getpid()), 4);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 adds nothing, so the hash then covers only the four pid bytes.
  if (since_epoch.count() >= 0) {
    append_little_endian(
        input,
        static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count()),
        16);
  }
  return SessionId{base::siphash(key, input, base::SipRounds::R13)};
}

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
  // The flag and text must keep the layout of Wire<std::optional<std::string>>, which decode
  // reads.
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
