/*
 * Runs both ends of the version exchange over framed messages. say_hello() writes its range and
 * then reads the reply; accept_hello() reads first, picks a version with negotiate_version() and
 * then answers, so the two must face each other on one connection. Frame failures come back
 * wrapped as IpcError, and a deadline object covers each exchange from start to return.
 */
#include "ipc/hello.hpp"
#include "ipc/expected_map.hpp"

#include <algorithm>

#include "ipc/frame.hpp"
#include "ipc/platform/connection.hpp"

namespace marlinth::ipc {

namespace {

// Restores the connection's waits to "no deadline" when the hello is over.
class HelloDeadline {
 public:
  // The deadline is one point in time, set once, so the steps of the exchange share the five
  // seconds instead of each starting anew.
  explicit HelloDeadline(Connection& connection) : connection_(connection) {
    connection_.set_deadline(Clock::now() + kHelloTimeout);
  }
  // Runs on every return path, early errors included. A deadline the caller had set before the
  // hello is not brought back.
  ~HelloDeadline() { connection_.set_deadline(std::nullopt); }
  HelloDeadline(const HelloDeadline&) = delete;
  HelloDeadline& operator=(const HelloDeadline&) = delete;

 private:
  Connection& connection_;
};

}  // namespace

std::optional<uint16_t> negotiate_version(uint16_t our_oldest, uint16_t our_newest,
                                          uint16_t their_oldest, uint16_t their_newest) {
  // With ours 1 to 36 and theirs 30 to 40, high is 36 and low is 30, giving 36. With theirs 37 to
  // 40, low is 37, above high, so nothing is agreed. A reversed range from the peer also ends up
  // with no version.
  const uint16_t high = std::min(our_newest, their_newest);
  const uint16_t low = std::max(our_oldest, their_oldest);
  if (high < low) return std::nullopt;
  return high;
}

std::expected<Agreed, IpcError> say_hello(Connection& connection, std::string_view name) {
  HelloDeadline deadline(connection);
  if (auto sent = write_hello(connection.writer,
                              Hello{PROTOCOL_OLDEST, PROTOCOL_NEWEST, std::string(name)});
      !sent) {
    return std::unexpected(IpcError::from_frame(std::move(sent.error())));
  }
  auto reply = read_hello_reply(connection.reader);
  if (!reply) return std::unexpected(IpcError::from_frame(std::move(reply.error())));
  if (auto* refused = std::get_if<HelloIncompatible>(&*reply)) {
    return std::unexpected(
        IpcError::incompatible(std::move(refused->name), refused->oldest, refused->newest));
  }
  // The other alternative has already returned, so this get finds HelloAccepted.
  auto& accepted = std::get<HelloAccepted>(*reply);
  // A server that claims a version we never offered would be misread from
  // the first message on.
  if (accepted.version < PROTOCOL_OLDEST || accepted.version > PROTOCOL_NEWEST) {
    // The reply names a single version, so it stands for both ends of the reported range.
    return std::unexpected(
        IpcError::incompatible(std::move(accepted.name), accepted.version, accepted.version));
  }
  return Agreed{accepted.version, std::move(accepted.name)};
}

std::expected<uint16_t, IpcError> hello(Connection& connection, std::string_view name) {
  return map_value(say_hello(connection, name),
                   [](const Agreed& agreed) { return agreed.version; });
}

std::expected<Agreed, IpcError> accept_hello(Connection& connection, std::string_view name,
                                             uint16_t max) {
  HelloDeadline deadline(connection);
  auto request = read_hello(connection.reader);
  if (!request) return std::unexpected(IpcError::from_frame(std::move(request.error())));
  // A max of 40 is cut to 36, while a max of 20 stays and caps the agreed version at 20.
  const uint16_t top = std::min(max, PROTOCOL_NEWEST);
  const auto agreed = negotiate_version(PROTOCOL_OLDEST, top, request->oldest, request->newest);
  const HelloReply reply =
      agreed ? HelloReply(HelloAccepted{*agreed, std::string(name)})
             : HelloReply(HelloIncompatible{PROTOCOL_OLDEST, top, std::string(name)});
  // The reply goes out for a refusal too, so the client learns our range before this side returns
  // its error.
  if (auto sent = write_hello_reply(connection.writer, reply); !sent) {
    return std::unexpected(IpcError::from_frame(std::move(sent.error())));
  }
  // The local error carries the client's range, the reverse of the reply, which carried ours.
  if (!agreed)
    return std::unexpected(
        IpcError::incompatible(std::move(request->name), request->oldest, request->newest));
  return Agreed{*agreed, std::move(request->name)};
}

std::expected<Hello, FrameError> read_hello(ByteReader& reader) {
  return read_frame<Hello>(reader);
}
std::expected<void, FrameError> write_hello(ByteWriter& writer, const Hello& message) {
  return write_frame(writer, message);
}
std::expected<HelloReply, FrameError> read_hello_reply(ByteReader& reader) {
  return read_frame<HelloReply>(reader);
}
std::expected<void, FrameError> write_hello_reply(ByteWriter& writer, const HelloReply& message) {
  return write_frame(writer, message);
}

// This and the three functions below handle a bare message body, without the length header that
// the read and write functions above deal with.
void encode_hello(codec::BodyEncoder& out, const Hello& message) {
  codec::encode(out, message);
}
codec::Decoded<Hello> decode_hello(codec::BodyDecoder& in) {
  return codec::decode<Hello>(in);
}
void encode_hello_reply(codec::BodyEncoder& out, const HelloReply& message) {
  codec::encode(out, message);
}
codec::Decoded<HelloReply> decode_hello_reply(codec::BodyDecoder& in) {
  return codec::decode<HelloReply>(in);
}

}  // namespace marlinth::ipc
