/*
 * Asks the coordinator application commands over one connection and turns what goes wrong into a
 * CoordinatorError. Control runs from open() through a single hello to a send pass and then a read
 * pass in ask_all, which ask and coordinator_request also go through. Two members carry state
 * between calls: version_, set by a successful hello, and broken_, the failure that later requests
 * are answered with. The message functions fill the patterns that describe() returns.
 */
#include "ipc/coordinator_request.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "ipc/hello.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/platform/runtime_dir.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"

namespace marlinth::ipc {
namespace {

// For the kinds whose message to_error() can build without a cause: NotRunning, NoAnswer, TooOld
// and AnsweredOther.
std::unexpected<CoordinatorError> fail(RequestErrorKind kind) {
  return std::unexpected(CoordinatorError{kind, {}, std::nullopt});
}

std::unexpected<CoordinatorError> transport(base::Error cause) {
  return std::unexpected(CoordinatorError{RequestErrorKind::Transport, {}, std::move(cause)});
}

// The message is finished here and kept as the cause, since to_error() no longer has the IpcError.
// A timeout carries no cause because its text needs only the peer's name.
std::unexpected<CoordinatorError> hello_failed(const IpcError& cause) {
  if (cause.timed_out()) return fail(RequestErrorKind::NoAnswer);
  const RequestErrorKind kind = cause.kind == IpcErrorKind::WrongUser
                                    ? RequestErrorKind::Refused
                                    : RequestErrorKind::HelloFailed;
  return std::unexpected(CoordinatorError{kind, {}, hello_error(cause, kCoordinatorText)});
}

}  // namespace

// Some texts are fmt patterns. They are formatted through fmt::runtime, so the compiler doesn't
// check them: a change to the number or order of the placeholders has to be matched in the
// functions below.
std::string_view describe(RequestErrorKind kind) {
  switch (kind) {
    case RequestErrorKind::NotRunning:
      return "Marlinth isn't running; open it, or run marlinth-app";
    case RequestErrorKind::Refused:
      return "Marlinth refused the connection ({}): it takes requests only from programs running "
             "as you, not as another user or as administrator";
    case RequestErrorKind::HelloFailed:
      return "{} didn't take the connection ({})";
    case RequestErrorKind::NoAnswer:
      return "{} didn't answer in time; it may be stopped or too busy";
    case RequestErrorKind::TooOld:
      return "the running Marlinth is from an older version; quit and reopen it";
    case RequestErrorKind::Failed:
      return "{}";
    case RequestErrorKind::AnsweredOther:
      return "the coordinator answered something else";
    case RequestErrorKind::Transport:
      return "{}";
  }
  return "the coordinator request failed";
}

base::Error no_answer_error(std::string_view who) {
  return base::Error(fmt::format(fmt::runtime(describe(RequestErrorKind::NoAnswer)), who));
}

base::Error refused_error(const IpcError& cause) {
  return base::Error(fmt::format(fmt::runtime(describe(RequestErrorKind::Refused)), cause.text()));
}

base::Error hello_error(const IpcError& cause, std::string_view who) {
  if (cause.timed_out()) return no_answer_error(who);
  if (cause.kind == IpcErrorKind::WrongUser) return refused_error(cause);
  return base::Error(
      fmt::format(fmt::runtime(describe(RequestErrorKind::HelloFailed)), who, cause.text()));
}

base::Error CoordinatorError::to_error() const {
  switch (kind) {
    case RequestErrorKind::NotRunning:
    case RequestErrorKind::TooOld:
    case RequestErrorKind::AnsweredOther:
      return base::Error(kind);
    case RequestErrorKind::NoAnswer:
      return no_answer_error(kCoordinatorText);
    case RequestErrorKind::Failed:
      return base::Error(peer_text);
    case RequestErrorKind::Refused:
    case RequestErrorKind::HelloFailed:
    case RequestErrorKind::Transport:
      return cause ? *cause : base::Error(kind);
  }
  return base::Error(kind);
}

std::expected<CoordinatorExchanges, CoordinatorError> CoordinatorExchanges::open() {
  auto instance = read_instance();
  if (!instance) return transport(instance.error().to_error());
  auto endpoint = coordinator_endpoint(*instance);
  if (!endpoint) return transport(endpoint.error().to_error());
  auto connection = connect(*endpoint);
  if (!connection) {
    // Any connect failure but a timeout counts as NotRunning, and the transport's own reason is
    // dropped.
    return fail(connection.error().timed_out() ? RequestErrorKind::NoAnswer
                                               : RequestErrorKind::NotRunning);
  }
  return CoordinatorExchanges(std::move(*connection));
}

// ask_all gives one answer per command, so front() exists.
CoordinatorExchanges::Answer CoordinatorExchanges::ask(const AppCommand& command) {
  return std::move(ask_all(std::span(&command, 1)).front());
}

std::vector<CoordinatorExchanges::Answer> CoordinatorExchanges::ask_all(
    std::span<const AppCommand> commands) {
  // Runs until a hello has succeeded or failed once; a failed one stays in broken_ and isn't tried
  // again.
  if (!broken_ && !version_) {
    if (auto said = say_hello(); !said) broken_ = said.error();
  }
  // Nothing goes to a coordinator too old to know a command. A failed send
  // gives up the connection from that command on; those sent before it are
  // still answered.
  enum class Fate { Unsent, Sent, TooOld };
  std::vector<Fate> fates(commands.size(), Fate::Unsent);
  std::optional<CoordinatorError> send_failure;
  // With broken_ empty, the hello has succeeded, so version_ holds a value and can be
  // dereferenced.
  for (size_t i = 0; i < commands.size() && !broken_ && !send_failure; ++i) {
    if (*version_ < minimum_version(commands[i])) {
      fates[i] = Fate::TooOld;
    } else if (auto sent = send_request(connection_.writer, request::AskApp{commands[i]}); !sent) {
      // Kept apart from broken_ so that the loop below still reads the answers already due. If the
      // second of three sends fails, the fates are Sent, Unsent, Unsent: the first answer is read,
      // and the other two get this error.
      send_failure = CoordinatorError{RequestErrorKind::Transport, {}, sent.error().to_error()};
    } else {
      fates[i] = Fate::Sent;
    }
  }
  std::vector<Answer> answers;
  for (const Fate fate : fates) {
    if (fate == Fate::TooOld) {
      answers.emplace_back(fail(RequestErrorKind::TooOld));
    } else if (fate == Fate::Sent && !broken_) {
      Answer answer = read_answer();
      // A Failed reply is a complete answer, so the next reply still belongs to the next command.
      // After a timeout, a late reply could be taken for the answer to a later command, so reading
      // stops for good.
      if (!answer && answer.error().kind != RequestErrorKind::Failed) broken_ = answer.error();
      answers.push_back(std::move(answer));
    } else {
      // A read failure from an earlier command takes precedence over the send failure.
      if (!broken_) broken_ = send_failure;
      answers.emplace_back(std::unexpected(*broken_));
    }
  }
  return answers;
}

std::expected<void, CoordinatorError> CoordinatorExchanges::say_hello() {
  auto version = hello(connection_, kClientName);
  if (!version) return hello_failed(version.error());
  version_ = *version;
  return {};
}

CoordinatorExchanges::Answer CoordinatorExchanges::read_answer() {
  // The deadline is a point in time, so it is set anew for each reply: the 120 seconds start when
  // this read begins, not when the command was sent.
  connection_.reader.set_deadline(Clock::now() + kReplyPatience);
  auto reply = read_reply(connection_.reader);
  connection_.reader.set_deadline(std::nullopt);
  if (!reply) {
    if (reply.error().timed_out()) return fail(RequestErrorKind::NoAnswer);
    return transport(reply.error().to_error());
  }
  if (auto* answered = std::get_if<reply::Answered>(&*reply)) return std::move(answered->answer);
  if (auto* failed = std::get_if<reply::Failed>(&*reply)) {
    return std::unexpected(
        CoordinatorError{RequestErrorKind::Failed, std::move(failed->message), std::nullopt});
  }
  return fail(RequestErrorKind::AnsweredOther);
}

std::expected<AppAnswer, CoordinatorError> coordinator_request(const AppCommand& command) {
  auto exchanges = CoordinatorExchanges::open();
  if (!exchanges) return std::unexpected(std::move(exchanges.error()));
  return exchanges->ask(command);
}

std::optional<SessionId> pane_from_env() {
  // getenv returns null for an unset variable, which has to be ruled out before the value is read
  // as text.
  const char* value = std::getenv("MARLINTH_SESSION");
  if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
  if (auto id = parse_session_id(value)) return *id;
  return std::nullopt;
}

}  // namespace marlinth::ipc
