#pragma once
// The hello: the first exchange on every connection. The connecting side sends
// Hello with the range of protocol versions it speaks and its name; the
// accepting side answers Accepted with the highest version both speak, or
// Incompatible with its own range. Afterwards each side decides message by
// message from that one version what the other understands.
//
// Both sides run the exchange under a deadline (kHelloTimeout), so a peer that
// never answers cannot hold a thread forever.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "ipc/byte_stream.hpp"
#include "ipc/codec/codec.hpp"
#include "ipc/frame_error.hpp"
#include "ipc/ipc_error.hpp"

namespace marlinth::ipc {

struct Connection;

inline constexpr uint16_t PROTOCOL_OLDEST = 1;
inline constexpr uint16_t PROTOCOL_NEWEST = 36;

// How long either side waits for the other's hello frame.
inline constexpr std::chrono::seconds kHelloTimeout{5};

struct Hello {
  uint16_t oldest = 0;
  uint16_t newest = 0;
  std::string name;
  static constexpr auto fields = std::tuple{&Hello::oldest, &Hello::newest, &Hello::name};
  friend bool operator==(const Hello&, const Hello&) = default;
};

struct HelloAccepted {
  uint16_t version = 0;
  std::string name;
  static constexpr auto fields = std::tuple{&HelloAccepted::version, &HelloAccepted::name};
  friend bool operator==(const HelloAccepted&, const HelloAccepted&) = default;
};

struct HelloIncompatible {
  uint16_t oldest = 0;
  uint16_t newest = 0;
  std::string name;
  static constexpr auto fields =
      std::tuple{&HelloIncompatible::oldest, &HelloIncompatible::newest, &HelloIncompatible::name};
  friend bool operator==(const HelloIncompatible&, const HelloIncompatible&) = default;
};

using HelloReply = std::variant<HelloAccepted, HelloIncompatible>;

// The agreed version (the higher common one), or nothing when the ranges do
// not meet.
std::optional<uint16_t> negotiate_version(uint16_t our_oldest, uint16_t our_newest,
                                          uint16_t their_oldest, uint16_t their_newest);

struct Agreed {
  uint16_t version = 0;
  std::string peer_name;
};

// Client side: sends Hello{PROTOCOL_OLDEST, PROTOCOL_NEWEST, name}, reads the
// reply. An accepted version outside our range is refused as Incompatible.
[[nodiscard]] std::expected<Agreed, IpcError> say_hello(Connection& connection,
                                                        std::string_view name);
[[nodiscard]] std::expected<uint16_t, IpcError> hello(Connection& connection,
                                                      std::string_view name);

// Server side: `max` is the highest version offered (cut to PROTOCOL_NEWEST).
// Gives the agreed version and the client's name.
[[nodiscard]] std::expected<Agreed, IpcError> accept_hello(Connection& connection,
                                                           std::string_view name, uint16_t max);

[[nodiscard]] std::expected<Hello, FrameError> read_hello(ByteReader& reader);
[[nodiscard]] std::expected<void, FrameError> write_hello(ByteWriter& writer, const Hello& message);
[[nodiscard]] std::expected<HelloReply, FrameError> read_hello_reply(ByteReader& reader);
[[nodiscard]] std::expected<void, FrameError> write_hello_reply(ByteWriter& writer,
                                                                const HelloReply& message);

void encode_hello(codec::BodyEncoder& out, const Hello& message);
[[nodiscard]] codec::Decoded<Hello> decode_hello(codec::BodyDecoder& in);
void encode_hello_reply(codec::BodyEncoder& out, const HelloReply& message);
[[nodiscard]] codec::Decoded<HelloReply> decode_hello_reply(codec::BodyDecoder& in);

}  // namespace marlinth::ipc
