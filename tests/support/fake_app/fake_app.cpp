/*
 * Keeps one link to the coordinator and serves what comes down it, one message at a time. run
 * links and then loops over handle; an ask goes through answer, and the result goes back through
 * send_answer under the same ask id, on a separate connection. Starting a session uses another,
 * short-lived connection from round_trip. The commands share panes_, focused_ and next_tab_
 * without locks, because all of this runs on the thread that called run.
 */
#include "fake_app.hpp"

#include <chrono>
#include <cstdio>

#include <fmt/format.h>

#include "ipc/client.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"

namespace marlinth::testing {
namespace {

// A session host start takes up to 10 seconds; the coordinator's reply follows.
constexpr std::chrono::seconds kReplyTimeout{30};
// The size an application would give a new pane before its first layout.
constexpr base::TermSize kPaneSize{24, 80, 9, 18};

// Opens a connection for this one request. A failed open, a failed send and a missing reply all
// come back as none, so the caller can't tell them apart.
std::optional<ipc::CoordinatorReply> round_trip(const ipc::Endpoint& endpoint,
                                                const ipc::CoordinatorRequest& request) {
  auto client = ipc::Client::open(endpoint, kAppName);
  if (!client || !client->send(request)) return std::nullopt;
  auto reply = client->receive<ipc::CoordinatorReply>(kReplyTimeout);
  if (!reply) return std::nullopt;
  return std::move(*reply);
}

}  // namespace

ipc::AppAnswer failed(std::string text) {
  return ipc::app_answer::Failed{std::move(text)};
}

ipc::AppAnswer no_pane(ipc::SessionId pane) {
  return failed(fmt::format("no pane {}", ipc::format_session_id(pane)));
}

int FakeApp::run() {
  auto link = ipc::Client::open(coordinator_, kAppName);
  if (!link) {
    std::fprintf(stderr, "fake app: %s\n", link.error().text().c_str());
    return 1;
  }
  if (!link->send(ipc::CoordinatorRequest(ipc::request::LinkApp{}))) return 1;
  auto linked = link->receive<ipc::CoordinatorReply>(kReplyTimeout);
  if (!linked || !std::holds_alternative<ipc::reply::AppLinked>(*linked)) {
    std::fprintf(stderr, "fake app: the coordinator did not link\n");
    return 1;
  }
  std::printf("linked\n");
  // Standard output is fully buffered when it is a pipe, so without the flush a test waiting for
  // this line would not see it.
  std::fflush(stdout);
  // No deadline: the link is quiet until a client asks for something.
  while (auto message = ipc::read_app_message(link->connection().reader)) handle(*message);
  return 0;
}

void FakeApp::handle(const ipc::AppMessage& message) {
  if (const auto* ask = std::get_if<ipc::app_message::Ask>(&message)) {
    // Ignoring covers asks alone; opening a program and taking over a session are still carried
    // out.
    if (asks_ == AskHandling::Ignore) return;
    send_answer(ask->ask_id, answer(ask->command));
  } else if (const auto* open = std::get_if<ipc::app_message::OpenProgram>(&message)) {
    (void)open_pane(open->launch, std::nullopt, next_tab_++);
  } else if (const auto* from = std::get_if<ipc::app_message::SessionFrom>(&message)) {
    // The session comes with its id, so it is just recorded: no start request is sent and the
    // focus stays where it was.
    panes_.push_back(FakePane{from->session.id, next_tab_++, from->from, std::nullopt});
  }
}

ipc::AppAnswer FakeApp::answer(const ipc::AppCommand& command) {
  namespace cmd = ipc::app_command;
  if (std::holds_alternative<cmd::ListPanes>(command)) {
    ipc::app_answer::Panes list;
    for (const auto& pane : panes_) {
      // While focused_ is empty it equals no session id, so no pane is listed as focused.
      list.panes.push_back(ipc::PaneInfo{pane.session, 1, pane.tab, pane.title, pane.folder,
                                         focused_ == pane.session, true, 0});
    }
    return list;
  }
  // As the application answers today: its panes run no agents, so a client's
  // list asks once and does not fall back to the older short form.
  if (std::holds_alternative<cmd::ListAgents>(command)) return ipc::app_answer::Agents{};
  // The tab number is spent before the start is tried, so a refusal leaves a gap: if tab 0 opens
  // and the next one fails, the one after gets 2.
  if (const auto* tab = std::get_if<cmd::NewTab>(&command))
    return open_pane(tab->launch, std::nullopt, next_tab_++);
  if (const auto* tab = std::get_if<cmd::NewTabWithShell>(&command)) {
    return open_pane(ipc::LaunchSpec{std::nullopt, {}, tab->cwd}, tab->shell, next_tab_++);
  }
  if (const auto* split = std::get_if<cmd::SplitPane>(&command)) {
    // `beside` points into panes_, which open_pane may reallocate. Passing beside->tab by value
    // reads it before that can happen, and puts the new pane in the same tab.
    const FakePane* beside = find(split->pane);
    if (beside == nullptr) return no_pane(split->pane);
    return open_pane(split->launch, std::nullopt, beside->tab);
  }
  if (const auto* split = std::get_if<cmd::SplitPaneWithShell>(&command)) {
    const FakePane* beside = find(split->pane);
    if (beside == nullptr) return no_pane(split->pane);
    return open_pane(ipc::LaunchSpec{std::nullopt, {}, split->cwd}, split->shell, beside->tab);
  }
  if (const auto* focus = std::get_if<cmd::Focus>(&command)) {
    if (find(focus->pane) == nullptr) return no_pane(focus->pane);
    focused_ = focus->pane;
    return ipc::app_answer::Done{};
  }
  if (const auto* ask = std::get_if<cmd::ListCommands>(&command)) return list_commands(*ask);
  if (const auto* ask = std::get_if<cmd::ReadOutput>(&command)) return read_output(*ask);
  if (const auto* ask = std::get_if<cmd::RunCommand>(&command)) return run_command(*ask);
  if (const auto* ask = std::get_if<cmd::RunState>(&command)) return run_state(*ask);
  return failed("the test app doesn't do that");
}

// Adds the pane only once Started has come back, so a refusal or a timeout leaves panes_ and
// focused_ as they were. With a shell id the request becomes StartSessionShell, carrying the same
// launch and size.
ipc::AppAnswer FakeApp::open_pane(const ipc::LaunchSpec& launch, std::optional<std::string> shell,
                                  uint32_t tab) {
  ipc::CoordinatorRequest request = ipc::request::StartSession{launch, kPaneSize};
  if (shell) {
    ipc::ShellOptions options;
    options.shell_id = std::move(shell);
    request = ipc::request::StartSessionShell{launch, kPaneSize, {}, std::move(options)};
  }
  auto reply = round_trip(coordinator_, request);
  if (!reply) return failed("the coordinator didn't answer");
  if (const auto* refused = std::get_if<ipc::reply::Failed>(&*reply))
    return failed(refused->message);
  const auto* started = std::get_if<ipc::reply::Started>(&*reply);
  if (started == nullptr) return failed("the coordinator answered something else");
  // The title is the label the coordinator reports; the folder is the one asked for, and may be
  // none.
  panes_.push_back(FakePane{started->session.id, tab, started->session.label, launch.cwd});
  focused_ = started->session.id;
  return ipc::app_answer::PaneOpened{started->session.id};
}

// An application answers many asks over its life; a connection each would
// cost every ask a connect, a hello and a peer check in the coordinator.
void FakeApp::send_answer(uint64_t ask_id, ipc::AppAnswer answer) {
  // Kept in a variable because it may have to be sent twice.
  const ipc::CoordinatorRequest answered = ipc::request::AppAnswered{ask_id, std::move(answer)};
  if (answer_on_kept_connection(answered)) return;
  // The kept connection was closed while idle: the coordinator takes the
  // same answer twice without harm, so it goes again on a new one.
  answers_.reset();
  (void)answer_on_kept_connection(answered);
}

// True means that a reply arrived in time; what it says isn't looked at. On false a connection
// that was already open stays in answers_, so the caller has to reset it before trying again, or
// the same one would be reused.
bool FakeApp::answer_on_kept_connection(const ipc::CoordinatorRequest& answered) {
  if (!answers_) {
    auto opened = ipc::Client::open(coordinator_, kAppName);
    if (!opened) return false;
    answers_.emplace(std::move(*opened));
  }
  if (!answers_->send(answered)) return false;
  return answers_->receive<ipc::CoordinatorReply>(kReplyTimeout).has_value();
}

// The pointer holds until panes_ next grows, so don't keep it across open_pane.
const FakePane* FakeApp::find(ipc::SessionId session) const {
  for (const auto& pane : panes_) {
    if (pane.session == session) return &pane;
  }
  return nullptr;
}

}  // namespace marlinth::testing
