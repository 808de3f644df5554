/*
 * Builds the surroundings a coordinator test runs in and talks to the programs started there. The
 * sandbox lays out its folders and sets the variables that steer those programs in the test
 * process, so it has to exist before any of them starts. The coordinator and the fake application
 * each report on their first line of output that they are up, and the start methods return only
 * after reading it. Requests then go to a socket path worked out from the sandbox's root. On the
 * way out, the session hosts are ended before the folder is removed.
 */
#include "daemon/harness.hpp"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "ipc/client.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/spawn.hpp"
#include "ipc/session/requests.hpp"

namespace marlinth::daemon::testing {
namespace {

// A hard link costs no copying but can't cross file systems, so a build folder on another one than
// /tmp falls back to a copy. A copy that succeeds clears the error left by the link.
void link_or_copy(const std::string& from, const std::string& to) {
  std::error_code error;
  std::filesystem::create_hard_link(from, to, error);
  if (error) std::filesystem::copy_file(from, to, error);
  if (error) throw std::runtime_error("cannot place " + from + ": " + error.message());
}

}  // namespace

Sandbox::Sandbox(Outside outside, Host host)
    : folder_("/tmp/mrn-d-XXXXXX", {"run", "bin", "home", "state", "config"}) {
  link_or_copy(MARLINTH_BUILD_DIR "/src/daemon/marlinthd", bin("marlinthd"));
  const std::string host_program = host == Host::Real
                                       ? "/src/session/marlinth-session"
                                       : "/tests/support/session_standin/marlinth-session";
  link_or_copy(MARLINTH_BUILD_DIR + host_program, bin("marlinth-session"));
  set_env("XDG_RUNTIME_DIR", root() + "/run");
  set_env("XDG_STATE_HOME", root() + "/state");
  set_env("XDG_CONFIG_HOME", root() + "/config");
  set_env("HOME", root() + "/home");
  set_env("MARLINTH_INSTANCE", "t");
  set_env("MARLINTH_LOG", "debug");
  // Cleared so that values from the shell or session the tests were started in don't reach the
  // programs under test.
  for (const char* name : {"MARLINTH_CONFIG", "MARLINTH_STATE_DIR", "MARLINTH_LOG_DIR",
                           "MARLINTH_IDLE_EXIT_SECS", "MARLINTH_SHELL_ENV", "MARLINTH_SESSION"}) {
    set_env(name, std::nullopt);
  }
  // Has to follow the loop above, which clears MARLINTH_CONFIG.
  if (outside == Outside::Allowed) {
    const std::string settings = root() + "/config/outside.toml";
    std::ofstream(settings) << "[control]\noutside_programs = true\n";
    set_env("MARLINTH_CONFIG", settings);
  }
}

// This body runs before `folder_` is destroyed, so the sandbox's folders and variables are still
// in place while the hosts are looked up and ended.
Sandbox::~Sandbox() {
  // End the session hosts still running, as `marlinth stop` would.
  auto instance = ipc::read_instance();
  // Holds just the hosts that accepted a connection. One that can't be reached may never remove
  // its socket, and waiting for it would use up the full ten seconds.
  std::vector<ipc::Endpoint> ended;
  if (instance) {
    if (auto sessions = ipc::list_sessions(*instance)) {
      for (const auto& [id, endpoint] : *sessions) {
        if (auto client = ipc::Client::open(endpoint, "marlinth-cli", 2s)) {
          (void)ipc::session::send_session_request(client->connection().writer,
                                                   ipc::session::request::End{});
          ended.push_back(endpoint);
        }
      }
    }
  }
  // The folder goes once the ended hosts are done with it: each removes its
  // endpoint as it finishes.
  (void)wait_for(
      "the ended session hosts to remove their endpoints",
      [&] { return std::ranges::none_of(ended, [](const auto& e) { return ipc::is_socket(e); }); },
      10s);
}

ChildProcess Sandbox::start_coordinator(
    const std::vector<std::pair<std::string, std::string>>& env) {
  ChildProcess coordinator(bin("marlinthd"), {}, env);
  auto line = coordinator.read_line();
  // An output that ends or stays silent gives no line, which is reported as "(nothing)".
  if (line != "ready")
    throw std::runtime_error("the coordinator did not get ready: " + line.value_or("(nothing)"));
  return coordinator;
}

// Returns once the application says it is linked, so a request that needs it can follow at once.
ChildProcess Sandbox::start_fake_app(const std::vector<std::string>& args) {
  ChildProcess app(MARLINTH_BUILD_DIR "/tests/support/fake_app/marlinth-app", args);
  auto line = app.read_line();
  if (line != "linked")
    throw std::runtime_error("the fake app did not link: " + line.value_or("(nothing)"));
  return app;
}

ipc::Endpoint Sandbox::coordinator_endpoint() const {
  return ipc::endpoint_for_test(runtime_dir() + "/coordinator.sock");
}

std::string Sandbox::runtime_dir() const {
  // The "t" is the MARLINTH_INSTANCE set in the constructor; the two must change together, as must
  // the log's name below.
  return root() + "/run/marlinth-t";
}

std::string Sandbox::log_text() const {
  // A log that doesn't exist yet reads as an empty string.
  std::ifstream log(root() + "/state/marlinth/marlinthd-t.log");
  return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
}

// `patience` bounds the wait for the reply, not the opening of the connection. A Failed reply
// counts as a reply and is returned.
std::optional<ipc::CoordinatorReply> ask(const ipc::Endpoint& endpoint,
                                         const ipc::CoordinatorRequest& request,
                                         std::chrono::milliseconds patience) {
  auto client = ipc::Client::open(endpoint, "marlinth-cli");
  if (!client || !client->send(request)) return std::nullopt;
  auto reply = client->receive<ipc::CoordinatorReply>(patience);
  if (!reply) return std::nullopt;
  return std::move(*reply);
}

ipc::Connection link_bare_app(const ipc::Endpoint& endpoint, uint16_t newest) {
  auto connection = ipc::connect(endpoint);
  if (!connection) throw std::runtime_error(connection.error().text());
  // One point in time for the whole handshake, not a fresh wait for each step.
  connection->set_deadline(std::chrono::steady_clock::now() + kPatience);
  if (!ipc::write_hello(connection->writer, ipc::Hello{1, newest, "marlinth-app"}))
    throw std::runtime_error("hello");
  auto agreed = ipc::read_hello_reply(connection->reader);
  // The hello must be accepted before LinkApp is sent; a refusal is also a valid reply, hence the
  // check of its type.
  if (!agreed || !std::holds_alternative<ipc::HelloAccepted>(*agreed))
    throw std::runtime_error("hello refused");
  if (!ipc::send_request(connection->writer, ipc::request::LinkApp{}))
    throw std::runtime_error("LinkApp");
  auto linked = ipc::read_reply(connection->reader);
  if (!linked || !std::holds_alternative<ipc::reply::AppLinked>(*linked))
    throw std::runtime_error("not linked");
  return std::move(*connection);
}

ipc::request::StartSession start_request(std::optional<std::string> program,
                                         std::vector<std::string> args) {
  return ipc::request::StartSession{
      ipc::LaunchSpec{std::move(program), std::move(args), std::nullopt},
      base::TermSize{24, 80, 9, 18}};
}

std::vector<ipc::SessionInfo> list_sessions(const ipc::Endpoint& endpoint) {
  auto reply = ask(endpoint, ipc::request::ListSessions{});
  if (!reply || !std::holds_alternative<ipc::reply::SessionList>(*reply)) {
    // Thrown rather than returned as an empty list, so that a failed exchange can't pass for a
    // coordinator without sessions.
    throw std::runtime_error("ListSessions got no session list");
  }
  return std::get<ipc::reply::SessionList>(*reply).sessions;
}

bool process_alive(pid_t pid) {
  // Signal 0 delivers nothing and only checks that the process can be signalled. A child that has
  // ended but hasn't been waited for still counts as alive.
  return ::kill(pid, 0) == 0;
}

std::string failure_text(const std::optional<ipc::CoordinatorReply>& reply) {
  // The texts in parentheses stand in for a message, so a comparison with an expected failure
  // fails and shows what came instead.
  if (!reply) return "(no reply)";
  if (const auto* failed = std::get_if<ipc::reply::Failed>(&*reply)) return failed->message;
  return "(not Failed)";
}

}  // namespace marlinth::daemon::testing
