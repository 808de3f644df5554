// notify, status and send-text: straight to the pane's session host, one
// connection, one or two requests written, nothing read back, nothing
// printed. Argument errors come before any connection is made.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/requests.hpp"
#include "cli/status_word.hpp"
#include "ipc/session/requests.hpp"

namespace marlinth::cli {
namespace {

namespace req = ipc::session::request;

// The lowest agreed session version of each request the commands write.
constexpr uint16_t kTextMinVersion = 1;
constexpr uint16_t kNotifyMinVersion = 7;
constexpr uint16_t kSetStatusMinVersion = 21;

// One space goes between neighbours, and an empty word keeps its separators: "a", "", "b" gives
// "a", two spaces, "b". No words give an empty text.
std::string join_words(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text;
}

// Resolves the pane, connects and writes `requests` in order.
[[nodiscard]] CommandResult send_to_pane(
    const std::optional<std::string>& pane_text, uint16_t min_version, MayBeRestricted restricted,
    std::initializer_list<ipc::session::SessionRequest> requests) {
  auto pane = resolve_pane(pane_text);
  if (!pane) return std::unexpected(std::move(pane.error()));
  auto connection = session_request(*pane, min_version, restricted);
  if (!connection) return std::unexpected(std::move(connection.error()));
  // Stops at the first write that fails; requests written before it are not taken back. An empty
  // list writes nothing, yet the pane has been resolved and connected to by then, so those errors
  // still show.
  for (const auto& request : requests) {
    if (auto sent = ipc::session::send_session_request(connection->writer, request); !sent) {
      return std::unexpected(sent.error().to_error());
    }
  }
  return 0;
}

// Reads standard input to its end. The UTF-8 check waits for the whole text, because a character
// of several bytes may be split between two reads.
[[nodiscard]] base::Result<std::string> read_stdin_text() {
  std::string text;
  std::array<char, 65536> chunk;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (got == 0) break;
    if (got < 0) {
      // A signal interrupted the read before any data came; this is no failure, so the read is
      // tried again.
      if (errno == EINTR) continue;
      return std::unexpected(cli_error(CliError::ReadingStdin).because(base::os_error(errno)));
    }
    text.append(chunk.data(), static_cast<size_t>(got));
  }
  if (!base::is_valid_utf8(text)) {
    return std::unexpected(cli_error(CliError::ReadingStdin)
                               .because(base::Error("stream did not contain valid UTF-8")));
  }
  return text;
}

// Every argument but the options is a word of the message, also one that
// begins with "-".
struct NotifyArgs {
  std::optional<std::string> pane;
  std::optional<std::string> title;
  std::vector<std::string> words;
};

[[nodiscard]] CommandResult run_notify(NotifyArgs args) {
  // A missing title and an empty one are the same from here on. Either the title or the body is
  // enough; only when both are empty is the command refused.
  std::string title = std::move(args.title).value_or("");
  std::string body = join_words(args.words);
  if (title.empty() && body.empty())
    return std::unexpected(cli_error(CliError::NotifyNeedsMessage));
  return send_to_pane(
      args.pane, kNotifyMinVersion, MayBeRestricted::Yes,
      {req::Notify{std::move(title), std::move(body), ipc::session::notice_source::Command{}}});
}

struct StatusArgs {
  std::optional<std::string> pane;
  // Empty until take_status_word has stored a word, which is how it notices a second one and how
  // run_status notices that none was given.
  std::optional<std::string> word;
};

// A second word fails at once, before the arguments after it are read.
[[nodiscard]] base::Status take_status_word(StatusArgs& args, std::string_view word) {
  if (args.word) return std::unexpected(cli_error(CliError::StatusOneWord, base::quoted(word)));
  args.word = std::string(word);
  return {};
}

[[nodiscard]] CommandResult run_status(StatusArgs args) {
  if (!args.word) return std::unexpected(cli_error(CliError::StatusNeedsWord));
  // Stays empty for "clear", and SetStatus is then sent without a status. "clear" has to be tested
  // before parse_status_word, which does not know it and would have it refused as a bad word.
  std::optional<core::StatusWord> status;
  if (*args.word != "clear") {
    status = parse_status_word(*args.word);
    if (!status)
      return std::unexpected(cli_error(CliError::StatusBadWord, base::quoted(*args.word)));
  }
  return send_to_pane(args.pane, kSetStatusMinVersion, MayBeRestricted::Yes,
                      {req::SetStatus{status}});
}

// As with notify, every other argument is a word; "--" means nothing special.
struct SendTextArgs {
  std::optional<std::string> pane;
  // These two flags choose the requests: the text goes as Paste or as Text, and enter adds a
  // carriage return.
  bool paste = false;
  bool enter = false;
  std::vector<std::string> words;
};

[[nodiscard]] CommandResult run_send_text(SendTextArgs args) {
  std::string text;
  // Standard input is read only when "-" is the single word; "-" followed by "a" is sent as the
  // text "- a".
  if (args.words.size() == 1 && args.words.front() == "-") {
    auto input = read_stdin_text();
    if (!input) return std::unexpected(std::move(input.error()));
    text = std::move(*input);
  } else {
    text = join_words(args.words);
  }
  // MayBeRestricted::No makes session_request fail on a host that restricts this client, before
  // any text is written.
  const auto send = [&](std::initializer_list<ipc::session::SessionRequest> requests) {
    return send_to_pane(args.pane, kTextMinVersion, MayBeRestricted::No, requests);
  };
  // The carriage return is a Text request of its own here, so it is not part of the pasted text:
  // "ls" gives Paste "ls", then Text "\r". With enter alone, a single Text "ls\r" is sent.
  if (args.paste && args.enter) return send({req::Paste{std::move(text)}, req::Text{"\r"}});
  if (args.paste) return send({req::Paste{std::move(text)}});
  if (args.enter) return send({req::Text{text + "\r"}});
  // Without text there is nothing to write, but the empty list still goes through send, so a wrong
  // pane is reported as usual.
  if (text.empty()) return send({});
  return send({req::Text{std::move(text)}});
}

}  // namespace

// Folds only the ASCII letters A to Z, so the result does not depend on the locale: "BUSY" becomes
// "busy" and gives Working. Several words share one status; an unknown word gives nullopt, and the
// caller words the error.
std::optional<core::StatusWord> parse_status_word(std::string_view word) {
  std::string folded(word);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (folded == "working" || folded == "busy") return core::StatusWord::Working;
  if (folded == "waiting" || folded == "blocked" || folded == "input")
    return core::StatusWord::Waiting;
  if (folded == "done" || folded == "idle") return core::StatusWord::Done;
  return std::nullopt;
}

// The option entries name members of NotifyArgs, so parsing fills the struct that run_notify then
// receives whole.
Command notify_command() {
  return command<NotifyArgs>({
      .words = {"notify"},
      .options = {base::text_option("--pane", &NotifyArgs::pane),
                  base::text_option("--title", &NotifyArgs::title)},
      .operand = base::collect_operands(&NotifyArgs::words),
      .handler = run_notify,
  });
}

// The operand is a function that can fail, not collect_operands, because a second word must be
// refused.
Command status_command() {
  return command<StatusArgs>({
      .words = {"status"},
      .options = {base::text_option("--pane", &StatusArgs::pane)},
      .operand = take_status_word,
      .handler = run_status,
  });
}

// The words are collected unjudged; whether a lone "-" means standard input is decided in
// run_send_text, once all arguments are known.
Command send_text_command() {
  return command<SendTextArgs>({
      .words = {"send-text"},
      .options = {base::text_option("--pane", &SendTextArgs::pane),
                  base::flag_option("--paste", &SendTextArgs::paste),
                  base::flag_option("--enter", &SendTextArgs::enter)},
      .operand = base::collect_operands(&SendTextArgs::words),
      .handler = run_send_text,
  });
}

}  // namespace marlinth::cli
