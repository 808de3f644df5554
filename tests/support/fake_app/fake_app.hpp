#pragma once
// A stand-in for the graphical application, for end-to-end tests: it links
// to the coordinator with LinkApp and carries out forwarded commands the way
// an application would, keeping a flat model of windows, tabs and panes.
// New tabs and splits start real sessions through StartSession (or
// StartSessionShell); ListPanes reports them; Focus moves the focus.
// ListCommands, ReadOutput, RunCommand and RunState are answered from a
// script (app_script.hpp): the same commands for every pane, and a run the
// script lets happen is typed into the pane's real session, as the
// application does once its user presses Run. Answers go back with
// AppAnswered on one connection beside the link, kept for the next answer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app_script.hpp"
#include "ipc/client.hpp"
#include "ipc/platform/endpoint.hpp"
#include "ipc/protocol/app_messages.hpp"
#include "ipc/protocol/requests.hpp"

namespace marlinth::testing {

// The application's program name, which the coordinator's peer check expects.
inline constexpr const char* kAppName = "marlinth-app";

enum class AskHandling { Answer, Ignore };

struct FakePane {
  ipc::SessionId session;
  uint32_t tab = 0;
  std::string title;
  std::optional<std::string> folder;
};

// A proposed command the user has been asked about.
struct PendingRun {
  uint64_t ticket = 0;
  const ScriptedRun* script = nullptr;
  bool reported_running = false;
};

// The answer an application gives when it cannot do what was asked.
ipc::AppAnswer failed(std::string text);
ipc::AppAnswer no_pane(ipc::SessionId pane);

class FakeApp {
 public:
  FakeApp(ipc::Endpoint coordinator, AskHandling asks, AppScript script)
      : coordinator_(std::move(coordinator)), asks_(asks), script_(std::move(script)) {}

  // Links, prints "linked" and serves the link until the coordinator closes
  // it; gives the exit status.
  int run();

 private:
  void handle(const ipc::AppMessage& message);
  ipc::AppAnswer answer(const ipc::AppCommand& command);
  ipc::AppAnswer open_pane(const ipc::LaunchSpec& launch, std::optional<std::string> shell,
                           uint32_t tab);
  void send_answer(uint64_t ask_id, ipc::AppAnswer answer);
  [[nodiscard]] bool answer_on_kept_connection(const ipc::CoordinatorRequest& answered);
  // The scripted answers (fake_app_runs.cpp).
  ipc::AppAnswer list_commands(const ipc::app_command::ListCommands& ask) const;
  ipc::AppAnswer read_output(const ipc::app_command::ReadOutput& ask) const;
  ipc::AppAnswer run_command(const ipc::app_command::RunCommand& ask);
  ipc::AppAnswer run_state(const ipc::app_command::RunState& ask);
  const FakePane* find(ipc::SessionId session) const;

  ipc::Endpoint coordinator_;
  // Where answers go; opened by the first and again after the coordinator
  // closed it for being idle.
  std::optional<ipc::Client> answers_;
  AskHandling asks_;
  std::vector<FakePane> panes_;
  std::optional<ipc::SessionId> focused_;
  uint32_t next_tab_ = 0;
  AppScript script_;
  std::vector<PendingRun> runs_;
  uint64_t next_ticket_ = 1;
};

}  // namespace marlinth::testing
