#pragma once
// `ClientId`: which connection of the session host a message or a piece of
// state belongs to. Ids are handed out once per accepted connection, from 1,
// and never reused while the host runs. A type of its own, so an id is not
// mixed up with a count, a session id or a frame number.

#include <compare>
#include <cstdint>

#include <fmt/format.h>

namespace marlinth::session {

struct ClientId {
  uint64_t value = 0;

  friend constexpr auto operator<=>(ClientId, ClientId) = default;
};

}  // namespace marlinth::session

// Logs and thread names show the bare number.
template <>
struct fmt::formatter<marlinth::session::ClientId> : fmt::formatter<uint64_t> {
  auto format(marlinth::session::ClientId id, format_context& context) const {
    return fmt::formatter<uint64_t>::format(id.value, context);
  }
};
