#pragma once
// What the client's tests share: a sandbox with its own runtime, state,
// config and home folders (set for this test process, so servers made here
// listen where the client looks); runs of the real `marlinth` with captured
// output; and small servers that speak the real protocols over real sockets
// in place of a coordinator or a session host.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_fd.hpp"
#include "child_process.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"
#include "ipc/session/events.hpp"
#include "ipc/session/requests.hpp"
#include "isolated_folder.hpp"
#include "wait_for.hpp"

namespace marlinth::cli::testing {

using namespace std::chrono_literals;

// Generous: the machine may be a loaded 2-core runner under the sanitizers.
inline constexpr std::chrono::seconds kPatience{60};

inline const std::string kClient = MARLINTH_BUILD_DIR "/src/cli/marlinth";

using Env = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;               // standard input (a pipe), closed after it
  bool input_is_terminal = false;  // standard input a pseudo-terminal instead
  Env env;                         // changes for this run only
  bool close_stdout = false;       // standard output a pipe whose reader is gone
  std::string program = kClient;

  RunOptions& with_input(std::string text) {
    input = std::move(text);
    return *this;
  }
  RunOptions& on_terminal() {
    input_is_terminal = true;
    return *this;
  }
  RunOptions& with_env(Env changes) {
    env = std::move(changes);
    return *this;
  }
  RunOptions& reader_gone() {
    close_stdout = true;
    return *this;
  }
  RunOptions& as(std::string path) {
    program = std::move(path);
    return *this;
  }
};

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& root() const { return folder_.root(); }
  std::string runtime_dir() const { return root() + "/run/marlinth-t"; }
  // Sets a variable for this process and every program it starts.
  void set_env(const std::string& name, const std::optional<std::string>& value) {
    folder_.set_env(name, value);
  }

  RunResult run(const std::vector<std::string>& args,
                const RunOptions& options = RunOptions()) const;

 private:
  test_support::IsolatedFolder folder_;
};

// One accepted connection's hello, then its requests, answered by `answer`
// (none: the connection is closed without a reply).
class FakeCoordinator {
 public:
  using Answer =
      std::function<std::optional<ipc::CoordinatorReply>(const ipc::CoordinatorRequest&)>;
  FakeCoordinator(uint16_t version, Answer answer);
  ~FakeCoordinator();

  std::vector<ipc::CoordinatorRequest> requests() const;
  // The connections that said hello.
  size_t connections() const;

 private:
  void serve(ipc::Connection connection);

  uint16_t version_;
  Answer answer_;
  ipc::Endpoint endpoint_;
  std::atomic<bool> stopping_{false};
  std::optional<ipc::Listener> listener_;
  mutable std::mutex mutex_;
  std::vector<ipc::CoordinatorRequest> requests_;
  size_t connections_ = 0;
  std::thread thread_;
};

// A coordinator's answer function that answers each AskApp with what
// `answer` gives for its command (none: a Failed reply).
FakeCoordinator::Answer answering(
    std::function<std::optional<ipc::AppAnswer>(const ipc::AppCommand&)> answer);
// The application commands the coordinator was asked, in order.
std::vector<ipc::AppCommand> asked(const FakeCoordinator& coordinator);

// A session host's endpoint: hello at `version`, an optional first event,
// then every request recorded until the client closes. On End the endpoint
// goes away, as a session host's does when its program ends, unless `on_end`
// is Stay: then it keeps serving, as a hung host would.
class FakeSession {
 public:
  enum class Hello { Answer, Close };
  enum class OnEnd { Leave, Stay };
  FakeSession(ipc::SessionId id, uint16_t version,
              std::optional<ipc::session::SessionEvent> first_event = std::nullopt,
              Hello hello = Hello::Answer, OnEnd on_end = OnEnd::Leave);
  ~FakeSession();

  ipc::SessionId id() const { return id_; }
  // The requests of every connection so far, in order.
  std::vector<ipc::session::SessionRequest> requests() const;
  // Waits until `count` connections have been closed by the client.
  ::testing::AssertionResult wait_closed(size_t count,
                                         std::chrono::milliseconds patience = kPatience) const;
  bool ended() const { return ended_; }

 private:
  void serve(ipc::Connection connection);

  ipc::SessionId id_;
  uint16_t version_;
  std::optional<ipc::session::SessionEvent> first_event_;
  Hello hello_;
  OnEnd on_end_;
  ipc::Endpoint endpoint_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> ended_{false};
  std::atomic<size_t> closed_{0};
  std::optional<ipc::Listener> listener_;
  mutable std::mutex mutex_;
  std::vector<ipc::session::SessionRequest> requests_;
  std::thread thread_;
};

// A started program with piped output, read line by line with deadlines.
using test_support::ChildProcess;
using test_support::wait_for;

}  // namespace marlinth::cli::testing
