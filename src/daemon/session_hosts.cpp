/*
 * Starts a session host as a child process and follows it until it ends. A start draws an unused
 * ID, builds the command line and environment, spawns the child and reads its first output line to
 * learn whether it is serving. Only then is the session recorded in the coordinator's shared map,
 * and after that the child is handed to the exit watcher, which later takes the record out again.
 * The plain and the bundle form differ in how they are spawned, killed and waited for; the rest of
 * the path is common.
 */
#include "daemon/session_hosts.hpp"

#include <chrono>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "base/term_size.hpp"
#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "daemon/child_output.hpp"
#include "daemon/daemon_error.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/spawn.hpp"
#include "ipc/session_id.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::daemon {
namespace {

// Either kind of child handle; on Linux both start, kill and wait alike.
struct HostChild {
  ipc::BundleChild bundle;
  // Chooses the calls for killing and waiting, so it must match the way the child was spawned.
  bool in_bundle = false;

  void kill() {
    if (in_bundle) {
      (void)ipc::kill_bundle_helper(bundle);
    } else {
      (void)ipc::kill_child(bundle.child);
    }
  }
  void wait() {
    if (in_bundle) {
      (void)ipc::wait_bundle_helper(bundle);
    } else {
      (void)ipc::wait_child(bundle.child);
    }
  }
};

// Draws until the ID is not among the recorded sessions, since a duplicate would replace another
// session's record. The lock is held across the draws.
ipc::SessionId draw_session_id(Coordinator& coordinator) {
  auto sessions = coordinator.sessions.lock();
  for (;;) {
    ipc::SessionId id = ipc::draw_session_id();
    if (!sessions->contains(id)) return id;
  }
}

ipc::Command host_command(const Coordinator& coordinator, ipc::SessionId id, const HostArgs& args) {
  ipc::Command command;
  command.program = coordinator.session_host.string();
  command.args = host_arguments(id, args);
  // A value in our own environment must never reach the host.
  if (args.shell_options.env.empty()) {
    command.env_remove.emplace_back("MARLINTH_SHELL_ENV");
  } else {
    command.env_set.emplace_back("MARLINTH_SHELL_ENV", encode_shell_env(args.shell_options.env));
  }
  // The host gets no input, its output pipe carries the first line that start_session_host waits
  // for, and its errors go wherever the coordinator's own go.
  command.stdin_mode = ipc::Stdio::Null;
  command.stdout_mode = ipc::Stdio::Pipe;
  command.stderr_mode = ipc::Stdio::Inherit;
  return command;
}

}  // namespace

// The pairs A = "x", line feed, "y" and B = "c\d" become the two lines "A=x\ny" and "B=c\\d". Each
// character is looked at once, so the backslash written for a line feed isn't doubled again, and a
// real line feed in the result separates pairs. Names are written unchanged; no pairs give an
// empty string.
std::string encode_shell_env(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += '\n';
    out += pairs[i].first;
    out += '=';
    for (char c : pairs[i].second) {
      if (c == '\\') {
        out += "\\\\";
      } else if (c == '\n') {
        out += "\\n";
      } else {
        out += c;
      }
    }
  }
  return out;
}

std::vector<std::string> host_arguments(ipc::SessionId id, const HostArgs& args) {
  // The host cuts the size itself too; this keeps its command line honest.
  const base::TermSize size = base::bounded(args.size);
  std::vector<std::string> out{"serve",
                               "--id",
                               ipc::format_session_id(id),
                               "--rows",
                               std::to_string(size.rows),
                               "--cols",
                               std::to_string(size.cols),
                               "--cell",
                               fmt::format("{}x{}", size.cell_width, size.cell_height)};
  // An unset option leaves out both the name and the value; an option set to an empty string still
  // passes both.
  auto option = [&out](const char* name, const std::optional<std::string>& value) {
    if (!value) return;
    out.emplace_back(name);
    out.push_back(*value);
  };
  option("--cwd", args.launch.cwd);
  if (args.term_options.shell_integration) out.emplace_back("--shell-integration");
  option("--term", args.term_options.term);
  option("--shell-id", args.shell_options.shell_id);
  option("--init", args.shell_options.init);
  out.emplace_back("--cmd-clink");
  out.emplace_back(ipc::cmd_clink_word(args.shell_options.cmd_clink));
  option("--from", args.from);
  // Arguments travel only with a program: without one the default shell runs.
  if (args.launch.program) {
    // Ends the host's own options, so a program argument such as "--cwd" is not taken for one of
    // them.
    out.emplace_back("--");
    out.push_back(*args.launch.program);
    out.insert(out.end(), args.launch.args.begin(), args.launch.args.end());
  }
  return out;
}

std::string session_label(const HostArgs& args) {
  return args.launch.program.value_or("default shell");
}

// "error: no such folder" gives the error "no such folder": the prefix is seven characters with
// its space. A line that is neither "ready" nor prefixed becomes the error text whole, and an
// empty one means that the host ended without saying anything.
base::Status judge_first_line(std::string_view line) {
  std::string_view trimmed = base::trim_white_space(line);
  if (trimmed == "ready") return {};
  std::string_view text = trimmed;
  if (text.starts_with("error: ")) text.remove_prefix(7);
  if (text.empty()) return std::unexpected(daemon_error(DaemonError::HostExitedEarly));
  return std::unexpected(base::Error(std::string(text)));
}

base::Result<ipc::SessionInfo> start_session_host(const CoordinatorRef& coordinator,
                                                  const HostArgs& args) {
  const ipc::SessionId id = draw_session_id(*coordinator);
  const ipc::Command command = host_command(*coordinator, id, args);

  // A bundle start fills the whole BundleChild and a plain start only its `child` part, so the
  // code below finds the process ID and the pipe in the same place either way.
  HostChild child{{}, coordinator->host_in_bundle};
  if (child.in_bundle) {
    auto started = ipc::spawn_bundle_helper(command);
    if (!started) {
      return std::unexpected(
          daemon_error(DaemonError::StartingHost, command.program).because(started.error().text));
    }
    child.bundle = std::move(*started);
  } else {
    auto started = ipc::spawn_helper(command);
    if (!started) {
      return std::unexpected(
          daemon_error(DaemonError::StartingHost, command.program).because(started.error().text));
    }
    child.bundle.child = std::move(*started);
  }
  if (!child.bundle.child.stdout_pipe)
    return std::unexpected(daemon_error(DaemonError::HostNoOutput));

  auto line = read_first_line_within("host-first-line", std::move(child.bundle.child.stdout_pipe),
                                     Clock::now() + kHostStartTimeout);
  if (!line && line.error() == FirstLineError::TimedOut) {
    // Killed first, because the host may still be running and the wait would then not return.
    child.kill();
    child.wait();
    return std::unexpected(daemon_error(DaemonError::HostTimedOut));
  }
  // A read that failed for a reason other than the time limit is judged as an empty line, which
  // gives HostExitedEarly. There is no kill on this path: the wait lasts until the host ends by
  // itself.
  if (auto ready = judge_first_line(line ? *line : std::string()); !ready) {
    child.wait();
    return std::unexpected(std::move(ready.error()));
  }

  const uint32_t pid = static_cast<uint32_t>(child.bundle.child.pid);
  auto endpoint = ipc::session_endpoint(coordinator->instance, id);
  if (endpoint) {
    ipc::SessionInfo info{id, endpoint->path(), pid, session_label(args)};
    // Recorded before the watch below is set, so a host that ends at once can't have its record
    // erased before it is inserted. `fresh` with no answer time keeps refresh_sessions from
    // probing or dropping the entry, although it has never answered a probe.
    coordinator->sessions.lock()->insert_or_assign(id, SessionEntry{info, std::nullopt, true});
  }
  // Also an unrecorded host is reaped when it ends; its removal finds nothing.
  // The hosts' standard input is null, so on Linux both kinds of child are
  // waited for alike, by their process ID alone. A host that was killed or
  // crashed leaves its socket file: once it is reaped nothing can listen
  // there any more, which the removal checks all the same.
  std::optional<ipc::Endpoint> gone_endpoint;
  // A copy, as the callback outlives this call and the endpoint is still needed for the return
  // value.
  if (endpoint) gone_endpoint = *endpoint;
  // The weak pointer keeps a long-lived host from keeping the coordinator alive. The endpoint is
  // captured by value, so the socket file can be cleaned up even when the coordinator object is
  // gone.
  coordinator->child_exits.watch(
      child.bundle.child.pid, [weak = std::weak_ptr<Coordinator>(coordinator), id,
                               gone_endpoint = std::move(gone_endpoint)](int) {
        if (auto owner = weak.lock()) owner->sessions.lock()->erase(id);
        if (!gone_endpoint) return;
        if (auto file = ipc::socket_file(*gone_endpoint);
            file && ipc::remove_stale_endpoint(*gone_endpoint, *file))
          logging::logger("marlinthd")
              ->info("removed {}, left by a session host that ended", gone_endpoint->path());
      });
  if (!endpoint) return std::unexpected(endpoint.error().to_error());
  return ipc::SessionInfo{id, endpoint->path(), pid, session_label(args)};
}

}  // namespace marlinth::daemon
