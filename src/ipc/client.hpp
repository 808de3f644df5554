#pragma once
// The blocking client every program uses to talk to a server: connect within
// a deadline, say hello, then send messages and read them, each read with a
// deadline of its own.
//
//   auto client = Client::open(*coordinator_endpoint(instance), "marlinth-cli");
//   client->send(request);
//   auto reply = client->receive<CoordinatorReply>(std::chrono::seconds(30));

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "ipc/frame.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/connection.hpp"

namespace marlinth::ipc {

class Client {
 public:
  [[nodiscard]] static std::expected<Client, IpcError> open(
      const Endpoint& endpoint, std::string_view name,
      std::chrono::milliseconds connect_timeout = kConnectTimeout);

  uint16_t version() const { return version_; }
  const std::string& server_name() const { return server_name_; }
  Connection& connection() { return connection_; }

  template <typename T>
  [[nodiscard]] std::expected<void, FrameError> send(const T& message) {
    return write_frame(connection_.writer, message);
  }

  template <typename T>
  [[nodiscard]] std::expected<T, FrameError> receive(std::chrono::milliseconds timeout) {
    connection_.reader.set_deadline(Clock::now() + timeout);
    auto message = read_frame<T>(connection_.reader);
    connection_.reader.set_deadline(std::nullopt);
    return message;
  }

 private:
  Client(Connection connection, Agreed agreed)
      : connection_(std::move(connection)),
        version_(agreed.version),
        server_name_(std::move(agreed.peer_name)) {}

  Connection connection_;
  uint16_t version_;
  std::string server_name_;
};

}  // namespace marlinth::ipc
