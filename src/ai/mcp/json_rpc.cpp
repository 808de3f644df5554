/*
 * Turns one line of text into one of four message kinds, and builds the answer lines. The checks
 * run in a fixed order (nesting, syntax, object shape, version, id, method, params), and the first
 * to fail decides the error. Nothing here keeps state between calls. Bad input comes back as a
 * Malformed value with its own id and error, which are what error_line needs to write the answer.
 */
#include "ai/mcp/json_rpc.hpp"

namespace marlinth::ai::mcp {
namespace {

// The deepest nesting of arrays and objects in `line`, stopping early once it
// passes kMaxNesting; brackets inside strings do not count.
bool nests_too_deep(std::string_view line) {
  size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char ch : line) {
    if (in_string) {
      // A backslash covers just the next character, so in "a\"[" the escaped quote does not end
      // the string and the bracket stays uncounted.
      if (escaped) {
        escaped = false;
      } else if (ch == '\\') {
        escaped = true;
      } else if (ch == '"') {
        in_string = false;
      }
    } else if (ch == '"') {
      in_string = true;
    } else if (ch == '[' || ch == '{') {
      // The 64th open bracket still passes and the 65th returns true. Bracket types are not
      // matched, so "[}" balances here and is left for the parser to refuse.
      if (++depth > kMaxNesting) return true;
    } else if ((ch == ']' || ch == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

Malformed invalid(Json id, std::string message) {
  return Malformed{std::move(id), RpcError{RpcCode::InvalidRequest, std::move(message)}};
}

std::string dump_line(const Json& message) {
  // Text from programs may be any bytes: ill-formed UTF-8 is written as
  // U+FFFD rather than failing the answer.
  return message.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool is_id(const Json& id) {
  return id.is_string() || id.is_number();
}

}  // namespace

Incoming read_message(std::string_view line) {
  if (nests_too_deep(line)) {
    return Malformed{nullptr, RpcError{RpcCode::ParseError, "Parse error: nested too deeply"}};
  }
  // With exceptions off, bad text gives a discarded value instead of a throw.
  Json message = Json::parse(line, nullptr, false);
  if (message.is_discarded())
    return Malformed{nullptr, RpcError{RpcCode::ParseError, "Parse error"}};
  if (!message.is_object()) return invalid(nullptr, "Invalid request: not an object");

  const auto version = message.find("jsonrpc");
  const auto id = message.find("id");
  // Taken before the version check so that later errors can echo a usable id; a missing or
  // unusable one becomes null.
  Json id_value = (id != message.end() && is_id(*id)) ? *id : Json(nullptr);
  if (version == message.end() || *version != "2.0") {
    return invalid(id_value, "Invalid request: jsonrpc must be \"2.0\"");
  }
  // An explicit null id is refused here, not treated as a notification.
  if (id != message.end() && !is_id(*id)) return invalid(nullptr, "Invalid request: bad id");

  const auto method = message.find("method");
  if (method == message.end()) {
    const bool answer = message.contains("result") || message.contains("error");
    if (answer && id != message.end()) return Response{std::move(message)};
    return invalid(id_value, "Invalid request: no method");
  }
  if (!method->is_string()) return invalid(id_value, "Invalid request: method must be a string");
  Json params = nullptr;
  if (const auto found = message.find("params"); found != message.end()) {
    if (!found->is_object() && !found->is_array()) {
      return invalid(id_value, "Invalid request: params must be an object or an array");
    }
    params = *found;
  }
  if (id == message.end()) return Notification{method->get<std::string>(), std::move(params)};
  return Request{std::move(id_value), method->get<std::string>(), std::move(params)};
}

std::string result_line(const Json& id, const Json& result) {
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  message["result"] = result;
  return dump_line(message);
}

std::string error_line(const Json& id, const RpcError& error) {
  Json message = Json::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  message["error"] = Json{{"code", static_cast<int>(error.code)}, {"message", error.message}};
  return dump_line(message);
}

std::string render(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace marlinth::ai::mcp
