#pragma once
// What the coordinator's integration tests share: a sandbox with its own
// runtime, state, config and home folders and a "bin" folder holding
// marlinthd beside a session host (so the coordinator starts that one),
// child processes read line by line with deadlines, and one request-reply
// exchange with the coordinator.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/unique_fd.hpp"
#include "child_process.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"
#include "isolated_folder.hpp"
#include "wait_for.hpp"

namespace marlinth::daemon::testing {

using namespace std::chrono_literals;

// Generous: the machine may be a loaded 2-core runner under the sanitizers.
inline constexpr std::chrono::seconds kPatience{30};

using test_support::ChildProcess;
using test_support::wait_for;

class Sandbox {
 public:
  // A settings file named by MARLINTH_CONFIG turns control.outside_programs
  // on unless `outside` is Refused, since the test process is itself an
  // outside program.
  enum class Outside { Allowed, Refused };
  // The session host beside marlinthd: the real one, or the stand-in whose
  // test hooks (MARLINTH_STANDIN_*) make it fail, hang or record its command
  // line, which a real host never does on request.
  enum class Host { Real, Standin };
  explicit Sandbox(Outside outside = Outside::Allowed, Host host = Host::Real);
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return folder_.root(); }
  std::string bin(const std::string& name) const { return root() + "/bin/" + name; }
  // Sets a variable for this test process and every program it starts.
  void set_env(const std::string& name, const std::optional<std::string>& value) {
    folder_.set_env(name, value);
  }

  // Starts marlinthd from the sandbox and waits for "ready".
  ChildProcess start_coordinator(const std::vector<std::pair<std::string, std::string>>& env = {});
  ChildProcess start_fake_app(const std::vector<std::string>& args = {});

  ipc::Endpoint coordinator_endpoint() const;
  std::string runtime_dir() const;
  // The coordinator's log file as it is now.
  std::string log_text() const;

 private:
  test_support::IsolatedFolder folder_;
};

// One connection, one request, one reply (none when anything fails).
std::optional<ipc::CoordinatorReply> ask(const ipc::Endpoint& endpoint,
                                         const ipc::CoordinatorRequest& request,
                                         std::chrono::milliseconds patience = kPatience);

// The message of a Failed reply, or what came instead.
std::string failure_text(const std::optional<ipc::CoordinatorReply>& reply);

// Links a bare connection as an application that speaks versions 1 to
// `newest`; the test reads the AppMessage frames itself.
ipc::Connection link_bare_app(const ipc::Endpoint& endpoint, uint16_t newest);

// A plain start of the default shell, or of `program`.
ipc::request::StartSession start_request(std::optional<std::string> program = std::nullopt,
                                         std::vector<std::string> args = {});

// The sessions ListSessions gives.
std::vector<ipc::SessionInfo> list_sessions(const ipc::Endpoint& endpoint);

// Between two asks of the coordinator while waiting for its answer to change:
// each listing probes the sessions it does not trust.
inline constexpr std::chrono::milliseconds kAskPause{50};

bool process_alive(pid_t pid);

}  // namespace marlinth::daemon::testing
