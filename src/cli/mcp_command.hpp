#pragma once
// `marlinth mcp`: the MCP server for coding agents (ai/mcp_server.hpp), the
// one command of the client that runs for long. It serves only while AI
// features are on; settings are read once, at its start.

#include "base/error.hpp"
#include "config/load/load_state.hpp"

namespace marlinth::cli {

// Whether the loaded settings let the server start: nothing, or the refusal
// (the policy's lock named when the administrator turned AI features off).
[[nodiscard]] base::Status mcp_allowed(const config::LoadedConfig& loaded);

}  // namespace marlinth::cli
