/*
 * Turns the protocol's rules into JSON and keeps no state: the functions read request params or a
 * ServerInfo and return new values. On the way in, names_stateless_version tells which rules a
 * request asks for and missing_metadata names what it lacks under them, both through meta_of. On
 * the way out, the result builders shape what the handler supplied, and default_answer covers
 * methods the handler has no part in. Versions are dates written year first, so plain string
 * comparison orders them by age.
 */
#include "ai/mcp/protocol.hpp"

#include <algorithm>
#include <vector>

namespace marlinth::ai::mcp {
namespace {

// Methods whose default is an empty list under the given key.
struct EmptyList {
  std::string_view method;
  std::string_view key;
};
constexpr EmptyList kEmptyLists[] = {
    {"prompts/list", "prompts"},
    {"resources/list", "resources"},
    {"resources/templates/list", "resourceTemplates"},
};

// The pointer refers into `params` and is good only while that lives. Null covers params that are
// no object as well as a `_meta` that is absent or no object.
const Json* meta_of(const Json& params) {
  if (!params.is_object()) return nullptr;
  const auto meta = params.find("_meta");
  if (meta == params.end() || !meta->is_object()) return nullptr;
  return &*meta;
}

}  // namespace

// A listed version older than kStatelessVersion is echoed: "2025-06-18" gives "2025-06-18".
// Otherwise the handler's version is used if it is older than kStatelessVersion, else the newest
// such one listed: "2026-07-28" on both sides gives "2025-11-25".
std::string agreed_version(std::string_view requested, std::string_view handler_version) {
  // Needed beside the date comparison, which alone would let through an unlisted "2025-01-01" or
  // an empty string.
  const bool known = std::ranges::find(kSupportedVersions, requested) != kSupportedVersions.end();
  if (requested < kStatelessVersion && known) return std::string(requested);
  if (handler_version < kStatelessVersion) return std::string(handler_version);
  std::string_view best;
  for (const auto version : kSupportedVersions) {
    if (version < kStatelessVersion) best = std::max(best, version);
  }
  return std::string(best);
}

Json initialize_result(const ServerInfo& info, std::string_view version) {
  Json result = Json::object();
  result["protocolVersion"] = version;
  result["capabilities"] = info.capabilities;
  result["serverInfo"] = Json{{"name", info.name}, {"version", info.version}};
  result["instructions"] = info.instructions;
  return result;
}

Json discover_result(const ServerInfo& info) {
  Json result = Json::object();
  result["supportedVersions"] = Json::array();
  for (const auto version : kSupportedVersions) result["supportedVersions"].push_back(version);
  // Nothing is agreed here, so protocolVersion is the handler's own version.
  const Json described = initialize_result(info, info.protocol_version);
  for (const auto& [key, value] : described.items()) result[key] = value;
  return result;
}

// A `clientInfo` object is enough to record a client: a name that is missing or no string stays
// empty, and such a title stays unset.
std::optional<ClientInfo> client_info(const Json& params) {
  if (!params.is_object()) return std::nullopt;
  const auto info = params.find("clientInfo");
  if (info == params.end() || !info->is_object()) return std::nullopt;
  ClientInfo client;
  if (const auto name = info->find("name"); name != info->end() && name->is_string()) {
    client.name = name->get<std::string>();
  }
  if (const auto title = info->find("title"); title != info->end() && title->is_string()) {
    client.title = title->get<std::string>();
  }
  return client;
}

bool names_stateless_version(const Json& params) {
  const Json* meta = meta_of(params);
  if (meta == nullptr) return false;
  const auto version = meta->find(kMetaVersionKey);
  return version != meta->end() && version->is_string() &&
         version->get<std::string>() >= kStatelessVersion;
}

std::optional<RpcError> missing_metadata(const Json& params) {
  const Json* meta = meta_of(params);
  std::vector<std::string_view> missing;
  // The kind test is passed as a member function, so one check serves both the string and the
  // object field. With no `_meta`, both keys count as lacking and the error names them together.
  const auto lacks = [meta](std::string_view key, bool (Json::*is_kind)() const noexcept) {
    if (meta == nullptr) return true;
    const auto found = meta->find(key);
    return found == meta->end() || !((*found).*is_kind)();
  };
  if (lacks(kMetaVersionKey, &Json::is_string)) missing.push_back(kMetaVersionKey);
  if (lacks(kMetaCapabilitiesKey, &Json::is_object)) missing.push_back(kMetaCapabilitiesKey);
  if (missing.empty()) return std::nullopt;
  std::string names;
  for (const auto name : missing) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  return RpcError{RpcCode::InvalidParams,
                  "request _meta is missing or has malformed required fields: " + names};
}

std::expected<Json, RpcError> default_answer(std::string_view method) {
  for (const auto& list : kEmptyLists) {
    if (method == list.method) return Json{{list.key, Json::array()}};
  }
  if (method == "completion/complete") {
    return Json{{"completion", Json{{"values", Json::array()}}}};
  }
  // The message is the bare method name, without further text.
  return std::unexpected(RpcError{RpcCode::MethodNotFound, std::string(method)});
}

Json tool_result_json(const ToolResult& result) {
  Json item = Json::object();
  item["type"] = "text";
  item["text"] = result.text;
  Json answer = Json::object();
  answer["content"] = Json::array({item});
  answer["isError"] = result.is_error;
  return answer;
}

}  // namespace marlinth::ai::mcp
