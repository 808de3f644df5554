// stop: ends every session of this user and instance, then the coordinator.
// Sessions are found from the endpoints in the runtime directory, not from
// the coordinator, so sessions a coordinator lost track of end too. Every
// connection is made before the question, so nothing is ended when anything
// would refuse.
//
// Success is reported only for what ended. A session host of ours that is
// hung or stopped (it takes the connection but never answers, or doesn't end
// when asked) is ended by signal: SIGTERM, then SIGKILL. Whatever still runs
// after that is named in the error.

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "cli/requests.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/host_process.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"
#include "ipc/session/requests.hpp"

namespace marlinth::cli {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kStopUsage =
    R"(Usage: marlinth stop [--yes]

Ends every Marlinth session, and the programs running in them, and stops Marlinth's
coordinator, so nothing of Marlinth's keeps running (as before uninstalling). Open windows
close as their sessions end. Asks first when it can; --yes doesn't ask.
)";

// How long ended sessions get to close their endpoints, and how often they
// are looked at meanwhile.
constexpr auto kEndWait = 5s;
constexpr auto kEndPoll = 50ms;
// A session that is going away may take its time to refuse; a look at it
// must not hold up the others.
constexpr auto kEndLookTimeout = 500ms;
// A session host that hasn't ended gets SIGTERM, and SIGKILL when it hasn't
// ended this long after; SIGKILL itself takes effect within moments.
constexpr auto kTermGrace = 2s;
constexpr auto kKillWait = 2s;

struct LiveSession {
  ipc::SessionId id;
  ipc::Endpoint endpoint;
  // None when the host took the connection but didn't answer the hello.
  std::optional<ipc::Connection> connection;
  // The host's process, when it is verifiably one of ours.
  std::optional<ipc::SessionHostProcess> process;
  bool killed = false;

  // Its process has ended; without one, its endpoint takes no connection.
  bool gone() const {
    if (process) return !process->running();
    return !ipc::connect(endpoint, kEndLookTimeout);
  }
};

std::string session_count_text(size_t count) {
  return count == 1 ? std::string("1 session") : fmt::format("{} sessions", count);
}

enum class Answer { Yes, No };

// Of an answer longer than this only its start is kept: no answer that
// counts as yes comes near it, and a pasted flood must not grow the process.
constexpr size_t kMaxAnswerBytes = 4096;

// One line typed at the terminal, without its newline, read a byte at a time
// so nothing typed after it is taken; end of input ends the line.
[[nodiscard]] base::Result<std::string> read_answer_line() {
  std::string line;
  char byte = 0;
  while (true) {
    const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      return std::unexpected(cli_error(CliError::ReadingStdin).because(base::os_error(errno)));
    }
    if (got == 0 || byte == '\n') return line;
    if (line.size() < kMaxAnswerBytes) line.push_back(byte);
  }
}

[[nodiscard]] base::Result<Answer> ask_first(size_t sessions) {
  if (::isatty(STDIN_FILENO) == 0) {
    return std::unexpected(cli_error(CliError::WouldEnd, session_count_text(sessions)));
  }
  if (auto asked = write_out(fmt::format("End {} and everything running in them? [y/N] ",
                                         session_count_text(sessions)));
      !asked) {
    return std::unexpected(std::move(asked.error()));
  }
  auto read = read_answer_line();
  if (!read) return std::unexpected(std::move(read.error()));
  const std::string& line = *read;
  const auto first = line.find_first_not_of(" \t\r\n\v\f");
  const auto last = line.find_last_not_of(" \t\r\n\v\f");
  const std::string answer = first == std::string::npos ? "" : line.substr(first, last - first + 1);
  return (answer == "y" || answer == "Y" || answer == "yes") ? Answer::Yes : Answer::No;
}

// The sessions still running after waiting at most `patience` for them.
std::vector<LiveSession*> wait_until_gone(std::vector<LiveSession*> sessions,
                                          std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    std::erase_if(sessions, [](const LiveSession* session) { return session->gone(); });
    if (sessions.empty() || std::chrono::steady_clock::now() >= deadline) return sessions;
    std::this_thread::sleep_for(kEndPoll);
  }
}

// Ends by signal the hosts of ours among `running`; gives what still runs.
std::vector<LiveSession*> kill_hosts(std::vector<LiveSession*> running) {
  std::vector<LiveSession*> ours;
  for (LiveSession* session : running) {
    if (!session->process) continue;
    session->process->signal(SIGTERM);
    session->killed = true;
    ours.push_back(session);
  }
  for (LiveSession* session : wait_until_gone(ours, kTermGrace)) session->process->signal(SIGKILL);
  (void)wait_until_gone(ours, kKillWait);
  std::erase_if(running, [](const LiveSession* session) { return session->gone(); });
  return running;
}

// "session 00000000000000bb is" or "sessions 00000000000000bb, 00000000000000cc are".
std::string still_running_text(const std::vector<LiveSession*>& running) {
  std::string names;
  for (const LiveSession* session : running) {
    if (!names.empty()) names += ", ";
    names += ipc::format_session_id(session->id);
  }
  return running.size() == 1 ? fmt::format("session {} is", names)
                             : fmt::format("sessions {} are", names);
}

struct StopArgs {
  bool yes = false;
};

[[nodiscard]] CommandResult run_stop(StopArgs args) {
  auto instance = ipc::read_instance();
  if (!instance) return std::unexpected(instance.error().to_error());
  auto sessions = ipc::list_sessions(*instance);
  if (!sessions) return std::unexpected(sessions.error().to_error());

  // A session that cannot be connected is not live and is neither asked
  // about nor counted; nor is one whose hello fails (it is ending, or is not
  // a session at all), unless its host is one of ours that still runs: hung
  // or stopped, it is live and will be ended by signal.
  std::vector<LiveSession> live;
  for (auto& [id, endpoint] : *sessions) {
    auto connection = ipc::connect(endpoint);
    if (!connection) continue;
    auto process = ipc::SessionHostProcess::behind(*connection, id);
    if (ipc::hello(*connection, ipc::kClientName)) {
      live.push_back(LiveSession{id, endpoint, std::move(*connection), std::move(process)});
    } else if (process && process->running()) {
      live.push_back(LiveSession{id, endpoint, std::nullopt, std::move(process)});
    }
  }

  auto coordinator_endpoint = ipc::coordinator_endpoint(*instance);
  if (!coordinator_endpoint) return std::unexpected(coordinator_endpoint.error().to_error());
  std::optional<ipc::Connection> coordinator;
  if (auto connection = ipc::connect(*coordinator_endpoint)) {
    if (auto agreed = ipc::hello(*connection, ipc::kClientName); !agreed) {
      return std::unexpected(ipc::hello_error(agreed.error(), ipc::kCoordinatorText));
    }
    coordinator = std::move(*connection);
  }

  if (live.empty() && !coordinator) return print_text("Nothing of Marlinth's is running.\n");
  if (!live.empty() && !args.yes) {
    auto answer = ask_first(live.size());
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (*answer == Answer::No) {
      auto written = print_text("Nothing was ended.\n");
      if (!written) return written;
      return 1;
    }
  }

  // A session whose end request can't be written is dropped without a word,
  // unless its host is ours: that one is ended by signal.
  std::vector<LiveSession*> ending;
  for (auto& session : live) {
    bool asked = false;
    if (session.connection) {
      asked = ipc::session::send_session_request(session.connection->writer,
                                                 ipc::session::request::End{})
                  .has_value();
      session.connection->writer.release();
    }
    if (asked || session.process) ending.push_back(&session);
  }
  const std::vector<LiveSession*> running = kill_hosts(wait_until_gone(ending, kEndWait));
  for (const LiveSession* session : ending) {
    if (session->killed && session->gone()) {
      write_err(fmt::format("marlinth: session {} didn't end when asked, so it was killed\n",
                            ipc::format_session_id(session->id)));
    }
  }
  const std::string ended = session_count_text(ending.size() - running.size());
  const auto finished = [&](std::string text, std::string_view coordinator_said) -> CommandResult {
    if (running.empty()) return print_text(std::move(text));
    return std::unexpected(cli_error(CliError::SessionsStillRunning, ended,
                                     still_running_text(running), coordinator_said));
  };

  if (!coordinator) return finished(fmt::format("Ended {}.\n", ended), "");
  const auto not_stopped = [&] {
    if (!running.empty()) return finished("", "; the coordinator didn't stop either");
    return CommandResult(std::unexpected(cli_error(CliError::CoordinatorDidNotStop, ended)));
  };
  if (!ipc::send_request(coordinator->writer, ipc::request::Stop{})) return not_stopped();
  coordinator->reader.set_deadline(ipc::Clock::now() + ipc::kReplyPatience);
  auto reply = ipc::read_reply(coordinator->reader);
  if (!reply || !std::holds_alternative<ipc::reply::Done>(*reply)) return not_stopped();
  if (ending.empty()) return print_text("No sessions were running; the coordinator stopped.\n");
  return finished(fmt::format("Ended {}; the coordinator stopped.\n", ended),
                  "; the coordinator stopped");
}

}  // namespace

Command stop_command() {
  return command<StopArgs>({
      .words = {"stop"},
      .usage = kStopUsage,
      .options = {base::stop_word<StopArgs>("help"), base::stop_word<StopArgs>("-h"),
                  base::stop_word<StopArgs>("--help"), base::flag_option("-y", &StopArgs::yes),
                  base::flag_option("--yes", &StopArgs::yes)},
      .handler = run_stop,
  });
}

}  // namespace marlinth::cli
