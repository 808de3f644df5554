#pragma once
// How `marlinth list` shows the panes: a table for people (titles cut to 32
// characters, widths as minimums, characters counted as Unicode scalar
// values) or tab-separated lines for scripts (`--plain`, every field whole).
// A pane's agent is the first agent of the list with the pane's ID; a pane
// still starting (no ID) has none.

#include <string>
#include <vector>

#include "ipc/protocol/app_messages.hpp"

namespace marlinth::cli {

// The longest title the table shows.
inline constexpr size_t kMaxTitleColumn = 32;

// "Working", "Needs an answer", ... with ", 40%" when there is a progress.
std::string agent_state_label(const ipc::AgentInfo& agent);

// The header and one line per pane.
std::string pane_table(const std::vector<ipc::PaneInfo>& panes,
                       const std::vector<ipc::AgentInfo>& agents);

// Eight tab-separated fields per pane, no header.
std::string pane_lines_plain(const std::vector<ipc::PaneInfo>& panes,
                             const std::vector<ipc::AgentInfo>& agents);

}  // namespace marlinth::cli
