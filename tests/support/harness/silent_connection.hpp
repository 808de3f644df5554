#pragma once
// A connection to a Unix socket that never says anything: what a flood of
// clients that connect and idle looks like to a server.

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/unique_fd.hpp"

namespace marlinth::test_support {

// Closed (false) when the connect fails.
inline base::UniqueFd silent_connection(const std::string& path) {
  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (!fd || path.size() >= sizeof address.sun_path) return {};
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    fd.reset();
  return fd;
}

// True once the server has closed the connection: a read that would not
// wait finds the end of the stream. Only a connection the server accepted
// ends so.
inline bool closed_by_peer(const base::UniqueFd& connection) {
  uint8_t byte = 0;
  return ::recv(connection.get(), &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

}  // namespace marlinth::test_support
