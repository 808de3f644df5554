#pragma once
// The Model Context Protocol as this server speaks it: the versions it
// knows, the agreement of a version in `initialize`, the metadata the newest
// version asks of every request, the server's description, and the handler
// a program gives the server.
//
// The framework knows MCP, not what a program serves: the handler says who
// the server is, lists its tools and runs a tool call. Every other method
// gets the answers of `default_answer`.

#include <array>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ai/mcp/json_rpc.hpp"

namespace marlinth::ai::mcp {

// Oldest first. Only the versions before kStatelessVersion can be agreed
// through initialize; that one needs no handshake.
inline constexpr std::array<std::string_view, 5> kSupportedVersions = {
    "2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25", "2026-07-28"};
inline constexpr std::string_view kStatelessVersion = "2026-07-28";
inline constexpr std::string_view kMetaVersionKey = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view kMetaCapabilitiesKey =
    "io.modelcontextprotocol/clientCapabilities";

struct ServerInfo {
  std::string protocol_version;  // the newest the handler states
  Json capabilities;
  std::string name;
  std::string version;
  std::string instructions;
};

// What initialize recorded of the client.
struct ClientInfo {
  std::string name;
  std::optional<std::string> title;
};

struct ToolResult {
  std::string text;
  bool is_error = false;
};

struct ToolStep;
// A tool call's work, run on a pool thread: it may block while it asks
// something (a request to another program), and gives either the call's
// result or, when it must wait, the rest of the work (`ToolStep`).
using ToolJob = std::function<ToolStep()>;

// What one run of a tool call's work comes to. A call that waits on a person
// (an approval may take minutes) hands the pause to the event loop instead
// of sleeping on its thread: the pool has kMaxThreads threads, and calls that
// each held one while waiting would leave none for any other call.
struct ToolStep {
  static ToolStep done(ToolResult result) { return ToolStep{std::move(result), {}, {}}; }
  static ToolStep after(std::chrono::milliseconds pause, ToolJob rest) {
    return ToolStep{std::nullopt, pause, std::move(rest)};
  }

  std::optional<ToolResult> result;  // the call's answer; none while it waits
  std::chrono::milliseconds pause{0};
  ToolJob rest;  // run on a pool thread again once `pause` has passed
};

class Handler {
 public:
  virtual ~Handler() = default;
  virtual ServerInfo info() const = 0;
  // The "tools/list" result.
  virtual Json list_tools(const Json& params) const = 0;
  // The work of one "tools/call": made on the loop's thread, run on a pool
  // thread. `client` is none when no initialize was received.
  virtual ToolJob call_tool(const Json& params, const std::optional<ClientInfo>& client) const = 0;
};

// The version initialize answers with, for the one the client asks for.
std::string agreed_version(std::string_view requested, std::string_view handler_version);

// The "initialize" result (keys in the protocol's order), and the
// "server/discover" one, which adds the supported versions.
Json initialize_result(const ServerInfo& info, std::string_view version);
Json discover_result(const ServerInfo& info);

// The client recorded from an initialize request's params.
std::optional<ClientInfo> client_info(const Json& params);

// Whether the request asks for the rules of kStatelessVersion or later, and
// if so the error for metadata it lacks.
bool names_stateless_version(const Json& params);
[[nodiscard]] std::optional<RpcError> missing_metadata(const Json& params);

// The answer for a method the handler does not answer; none for the methods
// the server itself handles (initialize, ping, server/discover, tools/*).
[[nodiscard]] std::expected<Json, RpcError> default_answer(std::string_view method);

// A tool result as the protocol carries it: one text item and "isError".
Json tool_result_json(const ToolResult& result);

}  // namespace marlinth::ai::mcp
