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

std::string join_words(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text;
}

// Resolves the pane, connects and writes `requests` in order.
CommandResult send_to_pane(const std::optional<std::string>& pane_text, uint16_t min_version,
                           MayBeRestricted restricted,
                           std::initializer_list<ipc::session::SessionRequest> requests) {
  auto pane = resolve_pane(pane_text);
  if (!pane) return std::unexpected(std::move(pane.error()));
  auto connection = session_request(*pane, min_version, restricted);
  if (!connection) return std::unexpected(std::move(connection.error()));
  for (const auto& request : requests) {
    if (auto sent = ipc::session::send_session_request(connection->writer, request); !sent) {
      return std::unexpected(sent.error().to_error());
    }
  }
  return 0;
}

base::Result<std::string> read_stdin_text() {
  std::string text;
  std::array<char, 65536> chunk;
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk.data(), chunk.size());
    if (got == 0) break;
    if (got < 0) {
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

}  // namespace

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

CommandResult run_notify(Args args) {
  std::optional<std::string> pane;
  std::string title;
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pane" || args[i] == "--title") {
      if (i + 1 >= args.size()) return std::unexpected(cli_error(CliError::NeedsValue, args[i]));
      if (args[i] == "--pane") {
        pane = args[++i];
      } else {
        title = args[++i];
      }
    } else {
      words.push_back(args[i]);
    }
  }
  std::string body = join_words(words);
  if (title.empty() && body.empty())
    return std::unexpected(cli_error(CliError::NotifyNeedsMessage));
  return send_to_pane(
      pane, kNotifyMinVersion, MayBeRestricted::Yes,
      {req::Notify{std::move(title), std::move(body), ipc::session::notice_source::Command{}}});
}

CommandResult run_status(Args args) {
  std::optional<std::string> pane;
  std::optional<std::string> word;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pane") {
      if (i + 1 >= args.size()) return std::unexpected(cli_error(CliError::NeedsValue, args[i]));
      pane = args[++i];
    } else if (word) {
      return std::unexpected(cli_error(CliError::StatusOneWord, base::quoted(args[i])));
    } else {
      word = args[i];
    }
  }
  if (!word) return std::unexpected(cli_error(CliError::StatusNeedsWord));
  std::optional<core::StatusWord> status;
  if (*word != "clear") {
    status = parse_status_word(*word);
    if (!status) return std::unexpected(cli_error(CliError::StatusBadWord, base::quoted(*word)));
  }
  return send_to_pane(pane, kSetStatusMinVersion, MayBeRestricted::Yes, {req::SetStatus{status}});
}

CommandResult run_send_text(Args args) {
  std::optional<std::string> pane;
  bool paste = false;
  bool enter = false;
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--pane") {
      if (i + 1 >= args.size()) return std::unexpected(cli_error(CliError::NeedsValue, args[i]));
      pane = args[++i];
    } else if (args[i] == "--paste") {
      paste = true;
    } else if (args[i] == "--enter") {
      enter = true;
    } else {
      words.push_back(args[i]);
    }
  }
  std::string text;
  if (words.size() == 1 && words.front() == "-") {
    auto input = read_stdin_text();
    if (!input) return std::unexpected(std::move(input.error()));
    text = std::move(*input);
  } else {
    text = join_words(words);
  }
  const auto send = [&](std::initializer_list<ipc::session::SessionRequest> requests) {
    return send_to_pane(pane, kTextMinVersion, MayBeRestricted::No, requests);
  };
  if (paste && enter) return send({req::Paste{std::move(text)}, req::Text{"\r"}});
  if (paste) return send({req::Paste{std::move(text)}});
  if (enter) return send({req::Text{text + "\r"}});
  if (text.empty()) return send({});
  return send({req::Text{std::move(text)}});
}

}  // namespace marlinth::cli
