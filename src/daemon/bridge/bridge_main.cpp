/*
 * Runs one bridge over standard input and output until the relay ends. The instance is read first
 * because both the logging setup and the opening of places need it.
 */
#include "daemon/bridge/bridge_main.hpp"

#include <unistd.h>

#include "daemon/bridge/places.hpp"
#include "daemon/bridge/relay.hpp"
#include "daemon/daemon_error.hpp"
#include "ipc/byte_stream.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::daemon {

base::Status bridge_main() {
  auto instance = ipc::read_instance();
  // A failed read returns before logging starts, so only the caller can report it; a successful
  // read without an instance goes on, with nullopt for logging.
  if (!instance) return std::unexpected(instance.error().to_error());
  logging::setup_logging("marlinthd-bridge",
                         *instance ? std::optional<std::string_view>(**instance) : std::nullopt);
  auto log = logging::logger("marlinthd::bridge");
  log->info("bridge started");
  ipc::FdReader input(STDIN_FILENO);
  ipc::FdWriter output(STDOUT_FILENO);
  const bridge::PlaceOpener open = [&instance](const ipc::bridge::Place& place) {
    return bridge::open_place(*instance, place);
  };
  if (auto relayed = bridge::relay_bridge(input, output, open); !relayed)
    return std::unexpected(daemon_error(DaemonError::BridgeFailed).because(relayed.error()));
  log->info("bridge ended");
  return {};
}

}  // namespace marlinth::daemon
