/*
 * Opens a client in two steps, connecting and then saying hello, and builds the object only when
 * both succeed, so a Client in hand has already agreed on a version.
 */
#include "ipc/client.hpp"

namespace marlinth::ipc {

std::expected<Client, IpcError> Client::open(const Endpoint& endpoint, std::string_view name,
                                             std::chrono::milliseconds connect_timeout) {
  auto connection = connect(endpoint, connect_timeout);
  if (!connection) return std::unexpected(std::move(connection.error()));
  auto agreed = say_hello(*connection, name);
  if (!agreed) return std::unexpected(std::move(agreed.error()));
  return Client(std::move(*connection), std::move(*agreed));
}

}  // namespace marlinth::ipc
