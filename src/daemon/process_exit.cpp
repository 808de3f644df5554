#include "daemon/process_exit.hpp"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <utility>

namespace marlinth::daemon {
namespace {

struct OwnEndpoint {
  ipc::Endpoint endpoint;
  ipc::SocketFile file;
};

// Written once by the main thread before any other thread exists.
std::optional<OwnEndpoint>& own_endpoint() {
  static auto* endpoint = new std::optional<OwnEndpoint>;  // never destroyed: read while exiting
  return *endpoint;
}

}  // namespace

void remove_at_exit(ipc::Endpoint endpoint, ipc::SocketFile file) {
  own_endpoint() = OwnEndpoint{std::move(endpoint), file};
}

void end_process(int status) {
  if (const auto& own = own_endpoint()) ipc::remove_own_endpoint(own->endpoint, own->file);
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

}  // namespace marlinth::daemon
