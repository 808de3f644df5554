/*
 * Runs command-line programs in a throwaway folder and plays the coordinator and the session host
 * they talk to. Sandbox::run forks a program with pipes or a pseudoterminal, gathers what it
 * prints and turns its end into one status number. The two fakes each bind their endpoint in the
 * constructor, then serve connections one at a time on a thread of their own, recording requests
 * under a mutex for the test to read. Their destructors wake that thread if it may still be in
 * accept, join it, and only then remove the endpoint.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "ipc/hello.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "ipc/platform/spawn.hpp"

extern char** environ;

namespace marlinth::cli::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Never negative: poll takes a negative timeout as "wait forever", so a deadline already past must
// come out as 0.
int remaining_ms(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// This process's environment with `changes` applied, as execve wants it.
std::vector<std::string> environment_with(const Env& changes) {
  // Keyed by name, so a change replaces the inherited entry instead of adding a second one beside
  // it.
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    // Only the first "=" splits, so "A=b=c" gives the name A and the value "b=c".
    const auto eq = text.find('=');
    if (eq != std::string::npos) vars[text.substr(0, eq)] = text.substr(eq + 1);
  }
  for (const auto& [name, value] : changes) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

ipc::Instance instance() {
  auto read = ipc::read_instance();
  if (!read) throw std::runtime_error("bad instance: " + read.error().text());
  return *read;
}

// Wakes a thread blocked in accept on `endpoint`.
void poke(const ipc::Endpoint& endpoint) {
  (void)ipc::connect(endpoint, std::chrono::milliseconds(2000));
}

}  // namespace

Sandbox::Sandbox()
    : folder_("/tmp/mrn-cli-XXXXXX", {"run", "bin", "home", "state", "config", "work"}) {
  set_env("XDG_RUNTIME_DIR", root() + "/run");
  set_env("XDG_STATE_HOME", root() + "/state");
  set_env("XDG_CONFIG_HOME", root() + "/config");
  set_env("HOME", root() + "/home");
  set_env("MARLINTH_INSTANCE", "t");
  // Unset rather than emptied, so values from the session the tests are started in don't leak into
  // the programs under test.
  for (const char* name :
       {"MARLINTH_CONFIG", "MARLINTH_STATE_DIR", "MARLINTH_LOG_DIR", "MARLINTH_SESSION",
        "MARLINTH_IDLE_EXIT_SECS", "DISPLAY", "WAYLAND_DISPLAY"}) {
    set_env(name, std::nullopt);
  }
}

Sandbox::~Sandbox() = default;

RunResult Sandbox::run(const std::vector<std::string>& args, const RunOptions& options) const {
  std::vector<std::string> argv_text{options.program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // Pointers are taken only once argv_text is complete, since growing it could move the strings.
  // All of this happens before the fork because the child of a process with threads should do
  // little more than system calls.
  std::vector<char*> argv;
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = environment_with(options.env);
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string cwd = root() + "/work";

  int in[2], out[2], err[2];
  // Close-on-exec keeps the spare ends out of the program; the copies dup2 makes lose the flag and
  // stay open. If the child kept the write end of its own input, it would never see that input
  // end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  base::UniqueFd terminal;
  if (options.input_is_terminal) {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty failed");
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The master stays open until run returns, so closing the unused input pipe further down
    // doesn't hang up the program's terminal.
    terminal.reset(master);
    ::close(in[0]);
    // The slave takes the pipe's place, so the child's dup2 and the parent's close serve both
    // kinds of input.
    in[0] = slave;
  }
  if (options.close_stdout) {
    ::close(out[0]);
    // With no reader left, the program's writes to standard output fail. The -1 leaves `output`
    // empty, so the loop below polls standard error alone.
    out[0] = -1;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  base::UniqueFd input(in[1]), output(out[0]), error(err[0]);
  const int input_fd = terminal ? terminal.get() : input.get();
  if (!options.input.empty()) {
    (void)!::write(input_fd, options.input.data(), options.input.size());
  }
  // Ends piped input; a program that reads to the end would otherwise wait on.
  input.reset();

  RunResult result;
  const auto end = Clock::now() + kPatience;
  // Both streams are drained together, so a program filling one pipe isn't stuck while the other
  // is being read. A single deadline covers the whole loop, not each read.
  for (;;) {
    std::vector<pollfd> fds;
    if (output) fds.push_back({output.get(), POLLIN, 0});
    if (error) fds.push_back({error.get(), POLLIN, 0});
    if (fds.empty()) break;
    if (::poll(fds.data(), fds.size(), remaining_ms(end)) <= 0) break;
    for (const auto& ready : fds) {
      if (ready.revents == 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(ready.fd, chunk, sizeof chunk);
      std::string& into = ready.fd == output.get() ? result.out : result.err;
      // A hangup also sets revents, and the read then gives 0; closing that stream drops it from
      // the next round.
      if (got <= 0) {
        (ready.fd == output.get() ? output : error).reset();
      } else {
        into.append(chunk, static_cast<size_t>(got));
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal counts as a shell counts it: SIGTERM, 15, gives 143.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

FakeCoordinator::Answer answering(
    std::function<std::optional<ipc::AppAnswer>(const ipc::AppCommand&)> answer) {
  // Every request gets a reply here, a Failed one when `answer` has none, so the connection stays
  // open. A bare Answer returning nothing makes serve hang up instead.
  return [answer = std::move(answer)](
             const ipc::CoordinatorRequest& request) -> std::optional<ipc::CoordinatorReply> {
    const auto* ask = std::get_if<ipc::request::AskApp>(&request);
    if (ask == nullptr) return ipc::reply::Failed{"not an ask"};
    auto reply = answer(ask->command);
    if (!reply) return ipc::reply::Failed{"no answer"};
    return ipc::reply::Answered{std::move(*reply)};
  };
}

std::vector<ipc::AppCommand> asked(const FakeCoordinator& coordinator) {
  std::vector<ipc::AppCommand> commands;
  for (const auto& request : coordinator.requests()) {
    if (const auto* ask = std::get_if<ipc::request::AskApp>(&request))
      commands.push_back(ask->command);
  }
  return commands;
}

FakeCoordinator::FakeCoordinator(uint16_t version, Answer answer)
    : version_(version),
      answer_(std::move(answer)),
      endpoint_(*ipc::coordinator_endpoint(instance())) {
  auto listener = ipc::listen(endpoint_);
  if (!listener) throw std::runtime_error("listen failed: " + listener.error().text());
  listener_.emplace(std::move(*listener));
  thread_ = std::thread([this] {
    for (;;) {
      auto accepted = ipc::accept(*listener_);
      if (stopping_) return;
      if (accepted) serve(std::move(accepted->connection));
    }
  });
}

FakeCoordinator::~FakeCoordinator() {
  // Set before the poke: the thread looks at it right after accept returns, and would otherwise
  // serve the poke as a client and go back to waiting.
  stopping_ = true;
  poke(endpoint_);
  thread_.join();
  ipc::remove_endpoint(endpoint_);
}

void FakeCoordinator::serve(ipc::Connection connection) {
  if (!ipc::accept_hello(connection, "marlinthd 0.9.14", version_)) return;
  {
    std::lock_guard lock(mutex_);
    // Counts only clients whose hello was accepted.
    ++connections_;
  }
  for (;;) {
    auto request = ipc::read_request(connection.reader);
    if (!request) return;
    {
      std::lock_guard lock(mutex_);
      // Recorded before it is answered, so a request that gets no reply still shows up. The lock
      // is released first, which lets the answer function call requests() itself.
      requests_.push_back(*request);
    }
    auto reply = answer_(*request);
    if (!reply || !ipc::send_reply(connection.writer, *reply)) return;
  }
}

std::vector<ipc::CoordinatorRequest> FakeCoordinator::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t FakeCoordinator::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

FakeSession::FakeSession(ipc::SessionId id, uint16_t version,
                         std::optional<ipc::session::SessionEvent> first_event, Hello hello,
                         OnEnd on_end)
    : id_(id),
      version_(version),
      first_event_(std::move(first_event)),
      hello_(hello),
      on_end_(on_end),
      endpoint_(*ipc::session_endpoint(instance(), id)) {
  auto listener = ipc::listen(endpoint_);
  if (!listener) throw std::runtime_error("listen failed: " + listener.error().text());
  listener_.emplace(std::move(*listener));
  thread_ = std::thread([this] {
    while (!ended_) {
      auto accepted = ipc::accept(*listener_);
      if (stopping_) return;
      if (!accepted) continue;
      // The accepted connection is dropped without a hello, and isn't added to closed_.
      if (hello_ == Hello::Close) continue;
      serve(std::move(accepted->connection));
    }
  });
}

FakeSession::~FakeSession() {
  // After an End with OnEnd::Leave the listener is gone and the thread is finishing by itself, so
  // there is no accept to wake.
  if (!ended_) {
    stopping_ = true;
    poke(endpoint_);
  }
  thread_.join();
  ipc::remove_endpoint(endpoint_);
}

void FakeSession::serve(ipc::Connection connection) {
  auto agreed = ipc::accept_hello(connection, "marlinth-session 0.9.14", version_);
  if (agreed && first_event_)
    (void)ipc::session::write_session_event(connection.writer, *first_event_);
  while (agreed) {
    auto request = ipc::session::read_session_request(connection.reader);
    if (!request) break;
    // Held through the handling of End as well: a test that sees End in requests() also finds the
    // endpoint removed and the listener closed.
    std::lock_guard lock(mutex_);
    requests_.push_back(*request);
    if (std::holds_alternative<ipc::session::request::End>(*request) && on_end_ == OnEnd::Leave) {
      // The host goes away: its endpoint first, then its listener.
      ipc::remove_endpoint(endpoint_);
      listener_.reset();
      ended_ = true;
      break;
    }
  }
  // Reached on every way out, a refused hello included.
  ++closed_;
}

std::vector<ipc::session::SessionRequest> FakeSession::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

::testing::AssertionResult FakeSession::wait_closed(size_t count,
                                                    std::chrono::milliseconds patience) const {
  return wait_for(
      std::to_string(count) + " connections to the session to be closed",
      [&] { return closed_ >= count; }, patience);
}

}  // namespace marlinth::cli::testing
