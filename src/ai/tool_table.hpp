#pragma once
// What `marlinth mcp` tells an agent about itself: the server's name, its
// instructions and the table of the four pane tools, each with the JSON
// Schema of its arguments. The schemas only describe the arguments; the
// tools check them themselves (pane_tools.hpp).

#include <string_view>
#include <vector>

#include "ai/mcp_handler.hpp"

namespace marlinth::ai {

inline constexpr std::string_view kServerName = "marlinth";
extern const std::string_view kInstructions;

// list_panes, list_commands, read_output, run_command, in this order.
std::vector<ToolSpec> pane_tool_table();

}  // namespace marlinth::ai
