/*
 * Formats one pane or one command as a line of fields joined by ` | `. Titles and command lines
 * are redacted before they are escaped, so that the redaction sees the text as it was, without
 * escapes inside it. A missing value is shown as a word or `?`.
 */
#include "ai/pane_rows.hpp"

#include <fmt/format.h>

#include "base/escape.hpp"
#include "core/redact.hpp"

namespace marlinth::ai {
namespace {

std::string one_line(std::string_view text) {
  return base::escape_controls(text, base::Tabs::Escape, base::EscapeNotation::Short);
}

std::string state_text(const ipc::CommandInfo& command) {
  if (command.running) return "running";
  // Tests whether a code is there, not its value, so 0 gives `exit 0`.
  if (command.exit_code) return fmt::format("exit {}", *command.exit_code);
  return "exit unknown";
}

std::string duration_text(const ipc::CommandInfo& command) {
  if (!command.started || !command.finished) return "?";
  // A finish before the start counts as 0, since the unsigned difference would wrap to a huge
  // time; 1540 ms gives `1.5 s`.
  const uint64_t millis =
      *command.finished > *command.started ? *command.finished - *command.started : 0;
  return fmt::format("{:.1f} s", static_cast<double>(millis) / 1000.0);
}

}  // namespace

std::string pane_rows_text(const ipc::PaneInfo& pane) {
  return fmt::format("{} | window {} tab {} | {} | {}{}",
                     pane.pane ? ipc::format_session_id(*pane.pane) : std::string("starting"),
                     pane.window, pane.tab, one_line(core::redact(pane.title)),
                     pane.folder ? one_line(*pane.folder) : std::string("folder unknown"),
                     pane.focused ? " | has the keyboard" : "");
}

std::string command_rows_text(const ipc::CommandInfo& command) {
  return fmt::format("{} | {} | {} | {}", command.id, one_line(core::redact(command.command)),
                     state_text(command), duration_text(command));
}

}  // namespace marlinth::ai
