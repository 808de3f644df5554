#pragma once
// The coordinator's shared state: one record that every thread of marlinthd
// reaches through a shared pointer, built once at start-up and kept until the
// process exits.
//
// Invariants: fields set at start-up never change and need no lock; each
// changing field sits behind a mutex of its own (Guarded), taken alone and for
// as short as the operation needs. The only nesting is `sessions` then
// `probing` (session refresh). Every write to the linked application happens
// while `app_link` is locked, so frames from many threads never interleave.
// No lock is held while a thread waits for the application.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/channel.hpp"
#include "daemon/child_exits.hpp"
#include "daemon/guarded.hpp"
#include "daemon/stored_state.hpp"
#include "ipc/layout/layout.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "ipc/protocol/app_messages.hpp"
#include "ipc/protocol/records.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::daemon {

using Clock = std::chrono::steady_clock;

struct SessionEntry {
  ipc::SessionInfo info;
  std::optional<Clock::time_point> answered;  // the last probe answer
  bool fresh = false;                         // started here, no probe answer yet
};

struct AppLink {
  ipc::ConnectionWriter writer;
  uint64_t link_id = 0;   // the number of the connection that linked
  uint16_t protocol = 0;  // the version agreed in that connection's hello
};

using SessionTable = std::map<ipc::SessionId, SessionEntry>;
using ProbingSet = Guarded<std::set<ipc::SessionId>>;
using PendingAsks = std::unordered_map<uint64_t, base::Sender<ipc::AppAnswer>>;

// How the state files are written. The layout-files code supplies these; a
// coordinator without them (or without paths) keeps layouts in memory only.
struct StateFiles {
  std::optional<std::filesystem::path> layout_path;
  std::optional<std::filesystem::path> remote_panes_path;
  WriteState<ipc::layout::Workspace> write_layout;
  WriteState<std::vector<ipc::layout::RemotePane>> write_remote_panes;
};

struct Coordinator {
  // Fixed at start-up.
  std::filesystem::path session_host;
  bool host_in_bundle = false;
  ipc::Instance instance;
  StateFiles files;

  // Changing, each behind its own mutex.
  std::shared_ptr<ProbingSet> probing = std::make_shared<ProbingSet>();
  Guarded<SessionTable> sessions;
  Guarded<StoredState<ipc::layout::Workspace>> layout;
  Guarded<StoredState<std::vector<ipc::layout::RemotePane>>> remote_panes;
  Guarded<std::optional<AppLink>> app_link;
  Guarded<PendingAsks> pending;
  std::atomic<uint64_t> next_request_id{1};
  Guarded<Clock::time_point> last_activity{Clock::now()};

  // The session hosts started here, until each ends.
  ChildExits child_exits;
};

using CoordinatorRef = std::shared_ptr<Coordinator>;

// Something happened: a connection was accepted or a request read.
void note_activity(Coordinator& coordinator);

// How long nothing has happened; zero while an application is linked, a
// session endpoint exists or the runtime directory cannot be listed (and
// those reset the clock).
Clock::duration idle_for(Coordinator& coordinator);

}  // namespace marlinth::daemon
