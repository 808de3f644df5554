/*
 * Turns each client request into one reply. carry_out takes session starts out first, then sends
 * every other kind to its handler through std::visit, and a handler reports trouble as a Failed
 * reply carrying the error text. The layout and the remote panes are read and saved under the lock
 * of the stored value itself. stop_coordinator stands apart from this path: it answers on the
 * connection itself and then ends the process, so it never returns a reply.
 */
#include "daemon/requests.hpp"

#include <fmt/format.h>

#include "daemon/app_link.hpp"
#include "daemon/git_requests.hpp"
#include "daemon/process_exit.hpp"
#include "daemon/session_hosts.hpp"
#include "daemon/session_refresh.hpp"
#include "logging/log_setup.hpp"
#include "logging/panic.hpp"

namespace marlinth::daemon {
namespace {

using Reply = ipc::CoordinatorReply;
namespace request = ipc::request;
namespace reply = ipc::reply;

Reply start_session(const CoordinatorRef& coordinator, const HostArgs& args) {
  auto started = start_session_host(coordinator, args);
  if (!started) return reply::Failed{started.error().chain()};
  // Reported only once the host has started, and before the next line moves the session's details
  // into the reply.
  if (args.from) report_session_from(*coordinator, *started, *args.from);
  return reply::Started{std::move(*started)};
}

Reply save_layout(Coordinator& coordinator, request::SaveLayout& save) {
  // Tells save_state whether the new layout differs from the stored one. The active window counts
  // too, so a save that changes nothing but `active` is still a change.
  auto equal = [](const ipc::layout::Workspace& a, const ipc::layout::Workspace& b) {
    return a.windows.size() == b.windows.size() &&
           ipc::layout::windows_equal(a.windows, b.windows) && a.active == b.active;
  };
  // Held until the function returns, so comparing, writing and storing are one step for other
  // savers. Without it two saves could use the writer's fixed temporary name at the same time.
  auto stored = coordinator.layout.lock();
  auto saved = save_state(*stored, std::move(save.workspace), equal, coordinator.files.layout_path,
                          coordinator.files.write_layout);
  if (saved) return reply::Done{};
  logging::logger("marlinthd")
      ->warn("saving the layout to {} failed: {}", coordinator.files.layout_path->string(),
             saved.error().chain());
  return reply::Failed{fmt::format("saving the layout failed: {}", saved.error().chain())};
}

Reply save_remote_panes(Coordinator& coordinator, request::SaveRemotePanes& save) {
  using Panes = std::vector<ipc::layout::RemotePane>;
  auto equal = [](const Panes& a, const Panes& b) {
    return a.size() == b.size() && ipc::layout::remote_panes_equal(a, b);
  };
  // The same rule as for the layout, under a lock of its own: a layout save and a remote-panes
  // save don't wait for each other here.
  auto stored = coordinator.remote_panes.lock();
  auto saved =
      save_state(*stored, std::move(save.panes), equal, coordinator.files.remote_panes_path,
                 coordinator.files.write_remote_panes);
  if (saved) return reply::Done{};
  // This failure isn't logged here, unlike a layout's, so the reply names the file as well as the
  // error.
  return reply::Failed{fmt::format("saving {} failed: {}",
                                   coordinator.files.remote_panes_path->string(),
                                   saved.error().chain())};
}

}  // namespace

Reply carry_out(const CoordinatorRef& coordinator, ipc::CoordinatorRequest request,
                const ipc::Connection& asker) {
  // All forms of starting a session become one set of arguments here. They need the shared
  // reference, since the watch on the new host keeps a weak pointer to the coordinator; the other
  // handlers make do with a plain one.
  if (auto start = ipc::session_start(request)) return start_session(coordinator, *start);
  Coordinator& c = *coordinator;
  return std::visit(
      [&c, &asker](auto& r) -> Reply {
        using R = std::decay_t<decltype(r)>;
        // The branches are chosen at compile time, but a request type without one still compiles
        // and lands in the panic at the end. A new kind of request needs its branch here.
        if constexpr (std::is_same_v<R, request::ListSessions>) {
          return reply::SessionList{refresh_sessions(c)};
        } else if constexpr (std::is_same_v<R, request::GetLayout>) {
          // The temporary lock lasts until the whole expression is done, so the reply is built
          // from the value while no save can change it.
          return reply::Layout{c.layout.lock()->value};
        } else if constexpr (std::is_same_v<R, request::SaveLayout>) {
          return save_layout(c, r);
        } else if constexpr (std::is_same_v<R, request::OpenInApp>) {
          return open_in_app(c, r);
        } else if constexpr (std::is_same_v<R, request::AskApp>) {
          return ask_app(c, r);
        } else if constexpr (std::is_same_v<R, request::AppAnswered>) {
          return app_answered(c, std::move(r));
        } else if constexpr (std::is_same_v<R, request::SaveRemotePanes>) {
          return save_remote_panes(c, r);
        } else if constexpr (std::is_same_v<R, request::GetRemotePanes>) {
          return reply::RemotePanes{c.remote_panes.lock()->value};
        } else if constexpr (std::is_same_v<R, request::ListProjects>) {
          return list_projects(r, asker);
        } else if constexpr (std::is_same_v<R, request::AddWorktree>) {
          return add_worktree(r, asker);
        } else {
          // The session starts, LinkApp and Stop never reach here.
          logging::panic("a request reached the wrong handler");
        }
      },
      request);
}

void stop_coordinator(const Coordinator& coordinator, ipc::Connection& connection) {
  // Done before the answer, so a client that has received Done knows this clean-up has been
  // attempted.
  remove_gone_endpoints(coordinator);
  // Bounds the write of the reply: a client that doesn't read can hold up the stop by about a
  // second, and a failed send is ignored.
  connection.writer.set_deadline(Clock::now() + std::chrono::seconds(1));
  (void)ipc::send_reply(connection.writer, reply::Done{});
  logging::logger("marlinthd")->info("stopping, as a client asked");
  end_process(0);
}

}  // namespace marlinth::daemon
