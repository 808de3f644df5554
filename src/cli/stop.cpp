// stop: ends every session of this user and instance, then the coordinator.
// Sessions are found from the endpoints in the runtime directory, not from
// the coordinator, so sessions a coordinator lost track of end too. Every
// connection is made before the question, so nothing is ended when anything
// would refuse.

#include <unistd.h>

#include <chrono>
#include <iostream>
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

struct LiveSession {
  ipc::Endpoint endpoint;
  ipc::Connection connection;
};

std::string session_count_text(size_t count) {
  return count == 1 ? std::string("1 session") : fmt::format("{} sessions", count);
}

enum class Answer { Yes, No };

base::Result<Answer> ask_first(size_t sessions) {
  if (::isatty(STDIN_FILENO) == 0) {
    return std::unexpected(cli_error(CliError::WouldEnd, session_count_text(sessions)));
  }
  if (auto asked = write_out(fmt::format("End {} and everything running in them? [y/N] ",
                                         session_count_text(sessions)));
      !asked) {
    return std::unexpected(std::move(asked.error()));
  }
  std::string line;
  std::getline(std::cin, line);
  if (std::cin.bad()) {
    return std::unexpected(cli_error(CliError::ReadingStdin).because(base::os_error(errno)));
  }
  const auto first = line.find_first_not_of(" \t\r\n\v\f");
  const auto last = line.find_last_not_of(" \t\r\n\v\f");
  const std::string answer = first == std::string::npos ? "" : line.substr(first, last - first + 1);
  return (answer == "y" || answer == "Y" || answer == "yes") ? Answer::Yes : Answer::No;
}

bool any_accepts(const std::vector<ipc::Endpoint>& endpoints) {
  for (const auto& endpoint : endpoints) {
    if (ipc::connect(endpoint, kEndLookTimeout)) return true;
  }
  return false;
}

void wait_until_closed(const std::vector<ipc::Endpoint>& ended) {
  const auto deadline = std::chrono::steady_clock::now() + kEndWait;
  while (any_accepts(ended) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kEndPoll);
  }
}

struct StopArgs {
  bool yes = false;
};

CommandResult run_stop(StopArgs args) {
  auto instance = ipc::read_instance();
  if (!instance) return std::unexpected(instance.error().to_error());
  auto sessions = ipc::list_sessions(*instance);
  if (!sessions) return std::unexpected(sessions.error().to_error());

  // A session that cannot be connected, or whose hello fails (it is ending,
  // or is not a session at all), is not live and is neither asked about nor
  // counted.
  std::vector<LiveSession> live;
  for (auto& [id, endpoint] : *sessions) {
    auto connection = ipc::connect(endpoint);
    if (!connection || !ipc::hello(*connection, kClientName)) continue;
    live.push_back(LiveSession{endpoint, std::move(*connection)});
  }

  auto coordinator_endpoint = ipc::coordinator_endpoint(*instance);
  if (!coordinator_endpoint) return std::unexpected(coordinator_endpoint.error().to_error());
  std::optional<ipc::Connection> coordinator;
  if (auto connection = ipc::connect(*coordinator_endpoint)) {
    if (auto agreed = ipc::hello(*connection, kClientName); !agreed) {
      return std::unexpected(hello_error(agreed.error(), kCoordinatorText));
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

  std::vector<ipc::Endpoint> ended;
  for (auto& session : live) {
    if (ipc::session::send_session_request(session.connection.writer,
                                           ipc::session::request::End{})) {
      ended.push_back(session.endpoint);
    }
    session.connection.writer.release();
  }
  live.clear();
  wait_until_closed(ended);

  if (!coordinator) return print_text(fmt::format("Ended {}.\n", session_count_text(ended.size())));
  const auto not_stopped = [&] {
    return std::unexpected(
        cli_error(CliError::CoordinatorDidNotStop, session_count_text(ended.size())));
  };
  if (!ipc::send_request(coordinator->writer, ipc::request::Stop{})) return not_stopped();
  coordinator->reader.set_deadline(ipc::Clock::now() + kReplyPatience);
  auto reply = ipc::read_reply(coordinator->reader);
  if (!reply || !std::holds_alternative<ipc::reply::Done>(*reply)) return not_stopped();
  if (ended.empty()) return print_text("No sessions were running; the coordinator stopped.\n");
  return print_text(
      fmt::format("Ended {}; the coordinator stopped.\n", session_count_text(ended.size())));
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
