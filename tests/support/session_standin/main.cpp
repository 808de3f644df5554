// A stand-in for the session host, for the coordinator's tests of what a
// real host never does on request (fail or hang at start, never answer
// Describe, record its command line): it takes the `serve` command line,
// runs the program (bash when none is given) with its input on a pipe it
// keeps open, listens on the session's endpoint, prints "ready", and answers
// the hello and Describe like a session host. It ends, removing its
// endpoint, when the program ends; End ends the program.
//
// Test hooks in the environment:
//   MARLINTH_STANDIN_START=silent|exit|fail  never answers / exits without a
//                                            line / prints an error line
//   MARLINTH_STANDIN_DESCRIBE=hang           reads Describe and never answers
//   MARLINTH_STANDIN_DESCRIBE=hang-once      so for the first Describe only
//   MARLINTH_STANDIN_RECORD=FILE             writes its arguments, one per
//                                            line, then MARLINTH_SHELL_ENV's
//                                            value (escaped as given) to FILE

#include <signal.h>

#include <unistd.h>
#include <csignal>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ipc/hello.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/spawn.hpp"
#include "ipc/session/events.hpp"
#include "ipc/session/requests.hpp"
#include "logging/build_info.hpp"
#include "logging/thread.hpp"
#include "standin_args.hpp"

namespace {

using namespace marlinth;

// Set by the first Describe left unanswered under "hang-once", whichever
// client's connection it came on.
std::atomic<bool> describe_hung_once{false};

std::string env_or_empty(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

[[noreturn]] void fail(const std::string& text) {
  std::printf("error: %s\n", text.c_str());
  std::fflush(stdout);
  ::_exit(1);
}

void record_arguments(int argc, char** argv) {
  const std::string file = env_or_empty("MARLINTH_STANDIN_RECORD");
  if (file.empty()) return;
  std::ofstream out(file);
  for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  const char* shell_env = std::getenv("MARLINTH_SHELL_ENV");
  out << (shell_env ? std::string("MARLINTH_SHELL_ENV=") + shell_env
                    : std::string("no MARLINTH_SHELL_ENV"))
      << '\n';
}

void serve_client(ipc::Connection connection, const std::string& label, pid_t program) {
  auto agreed =
      ipc::accept_hello(connection, fmt::format("marlinth-session {}", logging::kBuildInfo.version),
                        ipc::PROTOCOL_NEWEST);
  if (!agreed) return;
  // A session host sends its state first; readers must skip to what they want.
  (void)ipc::session::write_session_event(connection.writer,
                                          ipc::session::event::WorkingDirectory{"/", {}});
  const std::string describe_hook = env_or_empty("MARLINTH_STANDIN_DESCRIBE");
  for (;;) {
    auto request = ipc::session::read_session_request(connection.reader);
    if (!request) return;
    if (!std::holds_alternative<ipc::session::request::Describe>(*request)) {
      if (std::holds_alternative<ipc::session::request::End>(*request)) ::kill(program, SIGKILL);
      continue;
    }
    const bool hang = describe_hook == "hang" ||
                      (describe_hook == "hang-once" && !describe_hung_once.exchange(true));
    if (!hang) {
      ipc::session::event::Description description{static_cast<uint32_t>(::getpid()), label};
      if (!ipc::session::write_session_event(connection.writer, description)) return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  record_arguments(argc, argv);
  std::vector<std::string_view> words(argv + 1, argv + argc);
  auto args = testing::parse_serve_args(words);
  if (!args) fail(args.error());

  const std::string start = env_or_empty("MARLINTH_STANDIN_START");
  if (start == "silent") std::this_thread::sleep_for(std::chrono::minutes(5));
  if (start == "exit") return 0;
  if (start == "fail") fail("the stand-in was told to fail");

  auto instance = ipc::read_instance();
  if (!instance) fail(instance.error().text());
  auto endpoint = ipc::session_endpoint(*instance, args->id);
  if (!endpoint) fail(endpoint.error().text());
  auto listener = ipc::listen(*endpoint);
  if (!listener) fail(listener.error().text());

  ipc::Command command;
  command.program = args->program.value_or("bash");
  command.args = args->args;
  command.stdin_mode = ipc::Stdio::Pipe;  // kept open: an interactive shell waits on it
  command.stdout_mode = ipc::Stdio::Null;
  command.stderr_mode = ipc::Stdio::Null;
  auto program = ipc::spawn_helper(command);
  if (!program) fail("starting " + command.program + ": " + program.error().text);
  const pid_t program_pid = program->pid;
  const std::string label = args->program.value_or("default shell");

  logging::start_thread("program-exit", [child = std::move(*program),
                                         endpoint = *endpoint]() mutable {
    (void)ipc::wait_child(child);
    ipc::remove_endpoint(endpoint);
    ::_exit(0);
  }).detach();

  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    auto accepted = ipc::accept(*listener);
    if (!accepted) continue;
    logging::start_thread("client", [connection = std::move(accepted->connection), label,
                                     program_pid]() mutable {
      serve_client(std::move(connection), label, program_pid);
    }).detach();
  }
}
