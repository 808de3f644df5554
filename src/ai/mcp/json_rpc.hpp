#pragma once
// JSON-RPC 2.0 messages, one per line: reading an agent's line into a
// message, and writing answers as lines.
//
// Reading is bounded: a line nested deeper than kMaxNesting is refused before
// it is parsed, and text that is not UTF-8 is no JSON. Keys keep their order,
// so answers are written in the order they are built and ids are echoed as
// they came (a string or a number).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace marlinth::ai::mcp {

using Json = nlohmann::ordered_json;

// Messages nest a few levels; this keeps a hostile line from costing more.
inline constexpr size_t kMaxNesting = 64;

// The standard's error codes.
enum class RpcCode : int {
  ParseError = -32700,
  InvalidRequest = -32600,
  MethodNotFound = -32601,
  InvalidParams = -32602,
  InternalError = -32603,
};

struct RpcError {
  RpcCode code;
  std::string message;
};

struct Request {
  Json id;
  std::string method;
  Json params;  // an object, or null when absent
};
struct Notification {
  std::string method;
  Json params;
};
// A response or an error response from the agent; the server sends no
// requests, so these only matter before initialize.
struct Response {
  Json message;
};
// A line that is no message: the error to answer, and the id when one was
// readable (else null).
struct Malformed {
  Json id;
  RpcError error;
};

using Incoming = std::variant<Request, Notification, Response, Malformed>;

// The message a line holds.
Incoming read_message(std::string_view line);

// The answer lines (ending in "\n") for a request `id`.
std::string result_line(const Json& id, const Json& result);
std::string error_line(const Json& id, const RpcError& error);

// A message as the handshake's failure names it.
std::string render(const Json& message);

}  // namespace marlinth::ai::mcp
