#pragma once
// A pane's screen as a client of its session host sees it: hello, then every
// screen update applied in turn, the next one asked for as soon as one is
// applied. For end-to-end tests that check what reached the real shell.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/screen_update.hpp"
#include "harness.hpp"
#include "ipc/platform/connection.hpp"
#include "ipc/session_id.hpp"

namespace marlinth::cli::testing {

class PaneScreen {
 public:
  // Connects to the pane's session host in this process's instance; throws
  // when it cannot.
  explicit PaneScreen(ipc::SessionId pane);

  // The screen's text once it shows `text`, or as it is when the patience
  // runs out or the session ends (so a failed expectation shows the screen).
  std::string wait_for_text(std::string_view text, std::chrono::milliseconds patience = kPatience);

 private:
  std::string text() const;

  ipc::Connection connection_;
  std::optional<core::ShownScreen> shown_;
};

}  // namespace marlinth::cli::testing
