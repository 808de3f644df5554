/*
 * Turns the first argument into an action and the action's result into the exit status. For Run,
 * start_up takes the lock, listens on the endpoint, finds the session host and fills the
 * coordinator's state, in that order, returning at the first step that fails. run_coordinator then
 * starts the signal watch and the endpoint check, prints "ready" and keeps the main thread in
 * accept_connections. The check thread and the gate's handlers share the coordinator through its
 * reference count.
 */
#include "daemon/daemon_main.hpp"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "base/error.hpp"
#include "daemon/bridge/bridge_main.hpp"
#include "daemon/command_line.hpp"
#include "daemon/control_client.hpp"
#include "daemon/coordinator.hpp"
#include "daemon/daemon_error.hpp"
#include "daemon/idle_watch.hpp"
#include "daemon/layout/state_files.hpp"
#include "daemon/process_exit.hpp"
#include "daemon/session_host_path.hpp"
#include "daemon/session_refresh.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/gate.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "logging/build_info.hpp"
#include "logging/log_setup.hpp"
#include "logging/stop_signals.hpp"
#include "logging/thread.hpp"

namespace marlinth::daemon {
namespace {

// Start-up either fails, finds another coordinator running, or gets here.
struct Started {
  // Not read again after start-up: it is kept for its ownership, until run_coordinator returns.
  base::UniqueFd lock;
  ipc::Endpoint endpoint;
  ipc::Listener listener;
  CoordinatorRef coordinator;
};
// Kept apart from base::Error because a second start is a normal outcome, which run_coordinator
// ends with status 0.
enum class Elsewhere { AlreadyRunning };
using StartUp = std::expected<std::variant<Started, Elsewhere>, base::Error>;

// The state files, when there is a state folder: what they hold becomes the
// kept layout and remote panes, and saves write through them.
void load_state_files(Coordinator& coordinator) {
  StateFiles& files = coordinator.files;
  files.layout_path = layout_path(coordinator.instance);
  files.remote_panes_path = remote_panes_path(coordinator.instance);
  files.write_layout = write_layout;
  files.write_remote_panes = write_remote_panes;
  // The right side of an assignment is evaluated first, so the file is read before the mutex is
  // taken.
  if (files.layout_path) coordinator.layout.lock()->value = read_layout(*files.layout_path);
  if (files.remote_panes_path)
    coordinator.remote_panes.lock()->value = read_remote_panes(*files.remote_panes_path);
}

// Fills the fields that never change before any other thread can hold the pointer, which is why
// they need no lock later.
CoordinatorRef build_coordinator(const SessionHostPath& host, const ipc::Instance& instance) {
  auto coordinator = std::make_shared<Coordinator>();
  coordinator->session_host = host.path;
  coordinator->host_in_bundle = host.in_bundle;
  coordinator->instance = instance;
  load_state_files(*coordinator);
  return coordinator;
}

[[nodiscard]] StartUp start_up() {
  auto instance = ipc::read_instance();
  if (!instance) return std::unexpected(instance.error().to_error());
  // The log setup takes the instance, so a failure to read the instance comes before it and is
  // reported on standard error only.
  logging::setup_logging("marlinthd",
                         *instance ? std::optional<std::string_view>(**instance) : std::nullopt);

  auto lock = ipc::coordinator_lock(*instance);
  if (!lock) return std::unexpected(lock.error().to_error());
  // The outer check was for an error; an empty result inside means that another coordinator holds
  // the lock.
  if (!*lock) return Elsewhere::AlreadyRunning;

  auto endpoint = ipc::coordinator_endpoint(*instance);
  if (!endpoint) return std::unexpected(endpoint.error().to_error());
  auto listener = ipc::listen(*endpoint);
  if (!listener) {
    // Listening can also fail because a coordinator already answers here; if a connection
    // succeeds, this counts as already running and not as an error.
    if (ipc::connect(*endpoint)) return Elsewhere::AlreadyRunning;
    return std::unexpected(daemon_error(DaemonError::ListeningOn, endpoint->path())
                               .because(listener.error().to_error()));
  }
  // Comes after listening has succeeded, so an endpoint that another coordinator answers on is not
  // registered for removal by this process.
  remove_at_exit(*endpoint, listener->file());

  auto own_path = own_executable();
  if (!own_path) return std::unexpected(std::move(own_path.error()));
  const SessionHostPath host = find_session_host(*own_path);
  std::error_code error;
  // The error_code overload doesn't throw; a path that can't be examined is reported as missing
  // too.
  if (!std::filesystem::is_regular_file(host.path, error)) {
    return std::unexpected(daemon_error(DaemonError::SessionHostMissing, host.path.string()));
  }

  CoordinatorRef coordinator = build_coordinator(host, *instance);
  // Runs before "ready" is printed and before the first connection is accepted, so clients meet a
  // table that has been refreshed once.
  if (auto found = refresh_sessions(*coordinator); !found.empty()) {
    logging::logger("marlinthd")->info("found {} running sessions", found.size());
  }
  return Started{std::move(**lock), std::move(*endpoint), std::move(*listener),
                 std::move(coordinator)};
}

// Accepts connections on the main thread for as long as the coordinator
// runs; returns only when it cannot (the coordinator then ends).
int accept_connections(ipc::Listener listener, const CoordinatorRef& coordinator) {
  // The gate and its handlers get the same limits, so the numbers in a refusal's text are the ones
  // the gate applies.
  const auto limits = ipc::gate_limits(kMaxConnections, kReservedConnections);
  // Without a stop the gate returns only with an error.
  const std::optional<ipc::IpcError> error =
      ipc::run_gate(std::move(listener), limits, std::make_shared<ipc::OpenCounts>(),
                    control_gate(coordinator, limits));
  logging::logger("marlinthd")
      ->error("accepting clients stopped: {}", error ? error->text() : "stopped");
  return 1;
}

// Ends the coordinator as Stop does when it is asked to by a signal.
[[nodiscard]] base::Status watch_stop_signals() {
  return logging::start_stop_watch([](int signal) {
    logging::logger("marlinthd")->info("stopping on signal {}", signal);
    // Status 0, since a stop by signal was asked for, unlike the 1 returned when accepting ends by
    // itself.
    end_process(0);
  });
}

int run_coordinator() {
  // Before start-up's first thread (the probes), so every thread inherits it.
  logging::block_stop_signals();
  auto started = start_up();
  if (!started) {
    std::fputs(started.error().report().c_str(), stderr);
    return 1;
  }
  // The message goes to standard error and no "ready" is printed, so a reader of standard output
  // can tell this from a start although the status is 0.
  if (std::holds_alternative<Elsewhere>(*started)) {
    std::fprintf(stderr, "%s\n", std::string(describe(DaemonError::AlreadyRunning)).c_str());
    return 0;
  }
  Started& running = std::get<Started>(*started);
  const auto idle_limit = idle_limit_from_environment();
  // A stop signal that came during start-up was blocked and stays pending until this watch takes
  // it.
  if (auto watching = watch_stop_signals(); !watching) {
    auto error = daemon_error(DaemonError::StartingThread).because(watching.error());
    std::fputs(error.report().c_str(), stderr);
    return 1;
  }
  try {
    // The thread is detached, so it captures its own copy of the endpoint and a share of the
    // coordinator instead of references to locals here.
    logging::start_thread("endpoint-check", [endpoint = running.endpoint,
                                             coordinator = running.coordinator, idle_limit] {
      watch_endpoint(endpoint, coordinator, idle_limit);
    }).detach();
  } catch (const std::system_error& failure) {
    auto error =
        daemon_error(DaemonError::StartingThread).because(base::os_error(failure.code().value()));
    std::fputs(error.report().c_str(), stderr);
    return 1;
  }
  std::fputs("ready\n", stdout);
  // Standard output to a pipe is fully buffered, and accept_connections normally doesn't return,
  // so without the flush the line would stay in the buffer.
  std::fflush(stdout);
  return accept_connections(std::move(running.listener), running.coordinator);
}

}  // namespace

int daemon_main(std::span<const std::string_view> args) {
  const Invocation invocation = parse_command_line(args);
  switch (invocation.action) {
    case Action::Help:
      // Copied into a string because a string_view need not end in a null character, which fputs
      // relies on.
      std::fputs(std::string(usage_text()).c_str(), stdout);
      return 0;
    case Action::Version:
      std::printf("marlinthd %s\n", logging::build_info_line().c_str());
      return 0;
    case Action::Bridge:
      if (auto bridged = bridge_main(); !bridged) {
        std::fputs(bridged.error().report().c_str(), stderr);
        return 1;
      }
      return 0;
    case Action::Unknown: {
      // The usage text is part of the message, so the report's own final
      // line feed follows it.
      const base::Error unknown(
          fmt::format("{}\n\n{}", daemon_error(DaemonError::UnknownOption, invocation.word).text(),
                      usage_text()));
      std::fputs(unknown.report().c_str(), stderr);
      return 1;
    }
    case Action::Run:
      return run_coordinator();
  }
  return 1;
}

}  // namespace marlinth::daemon
