#pragma once
// A stand-in for the graphical application, for end-to-end tests: it links
// to the coordinator with LinkApp and carries out forwarded commands the way
// an application would, keeping a flat model of windows, tabs and panes.
// New tabs and splits start real sessions through StartSession (or
// StartSessionShell); ListPanes reports them; Focus moves the focus. Every
// answer goes back with AppAnswered on a connection of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ipc/platform/endpoint.hpp"
#include "ipc/protocol/app_messages.hpp"

namespace marlinth::testing {

enum class AskHandling { Answer, Ignore };

struct FakePane {
  ipc::SessionId session;
  uint32_t tab = 0;
  std::string title;
  std::optional<std::string> folder;
};

class FakeApp {
 public:
  FakeApp(ipc::Endpoint coordinator, AskHandling asks)
      : coordinator_(std::move(coordinator)), asks_(asks) {}

  // Links, prints "linked" and serves the link until the coordinator closes
  // it; gives the exit status.
  int run();

 private:
  void handle(const ipc::AppMessage& message);
  ipc::AppAnswer answer(const ipc::AppCommand& command);
  ipc::AppAnswer open_pane(const ipc::LaunchSpec& launch, std::optional<std::string> shell,
                           uint32_t tab);
  void send_answer(uint64_t ask_id, ipc::AppAnswer answer);
  const FakePane* find(ipc::SessionId session) const;

  ipc::Endpoint coordinator_;
  AskHandling asks_;
  std::vector<FakePane> panes_;
  std::optional<ipc::SessionId> focused_;
  uint32_t next_tab_ = 0;
};

}  // namespace marlinth::testing
