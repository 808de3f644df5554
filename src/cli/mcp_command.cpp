// `marlinth mcp`: checks that AI features are on, then serves the pane tools
// to a coding agent on standard input and output until it goes away.

#include "cli/mcp_command.hpp"

#include <unistd.h>

#include <memory>

#include "ai/mcp_server.hpp"
#include "ai/pane_tools.hpp"
#include "ai/tool_table.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "config/load/loader.hpp"
#include "config/load/locations.hpp"

namespace marlinth::cli {
namespace {

constexpr std::string_view kMcpUsage =
    "Usage: marlinth mcp\n\nAn MCP server on standard input and output, for coding agents: they "
    "can list Marlinth's\npanes, read a pane's recent commands and their output, and ask to run a "
    "command in a pane,\nwhich waits for you to press Run in Marlinth. Output is redacted before "
    "the agent sees it.\nNeeds AI features on (ai.enabled). For example:\n\n  claude mcp add "
    "marlinth -- marlinth mcp\n";

struct McpArgs {};

// The server leaves threads blocked in reads and tool calls; the process
// ends here, never by returning through main.
[[noreturn]] void end_server(const base::Status& served) {
  if (!served) {
    write_err("marlinth: " + served.error().chain() + "\n");
    ::_exit(2);
  }
  ::_exit(0);
}

[[nodiscard]] CommandResult run_mcp(McpArgs) {
  auto path = config::config_path();
  if (!path) return std::unexpected(cli_error(CliError::NoConfigHome));
  const auto loaded = config::load_config({*path, config::PolicySource::system()});
  if (auto allowed = mcp_allowed(loaded); !allowed) return std::unexpected(allowed.error());

  auto call = std::make_shared<const ai::ToolCall>(ai::call_pane_tool);
  end_server(ai::start_mcp_server(std::string(ai::kServerName), std::string(ai::kInstructions),
                                  ai::pane_tool_table(), std::move(call)));
}

}  // namespace

base::Status mcp_allowed(const config::LoadedConfig& loaded) {
  if (loaded.config.ai.enabled) return {};
  if (const auto lock = loaded.policy.find("ai.enabled"); lock != loaded.policy.end()) {
    return std::unexpected(cli_error(CliError::AiOffByPolicy, lock->second.source));
  }
  return std::unexpected(cli_error(CliError::AiOff));
}

Command mcp_command() {
  return command(CommandDefinition<McpArgs>{
      .words = {"mcp"},
      .usage = kMcpUsage,
      // Only the first argument is looked at: a stop word prints the usage,
      // anything else is refused.
      .options = {base::stop_word<McpArgs>("help"), base::stop_word<McpArgs>("-h"),
                  base::stop_word<McpArgs>("--help")},
      .refusal = CliError::UnknownOptionWithUsage,
      .handler = run_mcp,
  });
}

}  // namespace marlinth::cli
