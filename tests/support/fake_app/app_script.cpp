/*
 * Turns a JSON script into an AppScript, or into a text saying what is wrong with it.
 * read_app_script checks the size, parses the bytes within a nesting limit and hands the tree to
 * from_json, which fills the three lists through list, field and decision. Those helpers report a
 * bad shape by throwing ScriptError; read_app_script catches it and puts the path in front, so
 * callers get a text and not that exception.
 */
#include "app_script.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace marlinth::testing {
namespace {

using Json = nlohmann::json;

struct DecisionName {
  std::string_view name;
  RunDecision decision;
};
constexpr std::array kDecisions{
    DecisionName{"run", RunDecision::Run}, DecisionName{"decline", RunDecision::Decline},
    DecisionName{"wait", RunDecision::Wait}, DecisionName{"fail", RunDecision::Fail}};

class ScriptError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Reads `key` of `object` as T, or `fallback` when it is absent; a value of
// the wrong type is an error naming the key.
template <typename T>
T field(const Json& object, const char* key, T fallback) {
  const auto found = object.find(key);
  // An explicit null counts as absent, so {"id": null} gives the fallback.
  if (found == object.end() || found->is_null()) return fallback;
  try {
    return found->get<T>();
  } catch (const Json::exception&) {
    throw ScriptError(fmt::format("\"{}\" has the wrong type", key));
  }
}

template <typename T>
std::optional<T> optional_field(const Json& object, const char* key) {
  // Indexing a const object by a key it lacks is undefined in nlohmann, so contains has to come
  // first. Past this line a value is present, so the T{} below is never the result.
  if (!object.contains(key) || object[key].is_null()) return std::nullopt;
  return field<T>(object, key, T{});
}

const Json& list(const Json& script, const char* key) {
  // Static because the caller gets a reference. The other result points into `script`, which must
  // outlive its use.
  static const Json empty = Json::array();
  const auto found = script.find(key);
  if (found == script.end()) return empty;
  if (!found->is_array()) throw ScriptError(fmt::format("\"{}\" isn't a list", key));
  for (const auto& item : *found) {
    if (!item.is_object()) throw ScriptError(fmt::format("an item of \"{}\" isn't an object", key));
  }
  return *found;
}

RunDecision decision(const std::string& name) {
  // A run without a decision arrives here as "" and is refused, since no name matches it.
  for (const auto& known : kDecisions) {
    if (known.name == name) return known.decision;
  }
  throw ScriptError(fmt::format("\"{}\" isn't a decision (run, decline, wait or fail)", name));
}

AppScript from_json(const Json& script) {
  if (!script.is_object()) throw ScriptError("the script isn't an object");
  AppScript out;
  for (const auto& item : list(script, "commands")) {
    out.commands.push_back(ipc::CommandInfo{
        field<uint64_t>(item, "id", 0), field<std::string>(item, "command", ""),
        optional_field<int32_t>(item, "exit_code"), field<bool>(item, "running", false),
        optional_field<uint64_t>(item, "started"), optional_field<uint64_t>(item, "finished"),
        std::nullopt});
  }
  for (const auto& item : list(script, "outputs")) {
    out.outputs.push_back(
        CommandOutput{field<uint64_t>(item, "command", 0), field<std::string>(item, "text", "")});
  }
  for (const auto& item : list(script, "runs")) {
    out.runs.push_back(ScriptedRun{
        field<std::string>(item, "command", ""), decision(field<std::string>(item, "decision", "")),
        optional_field<int32_t>(item, "exit_code"), field<std::string>(item, "output", ""),
        field<std::string>(item, "reason", "")});
  }
  return out;
}

}  // namespace

std::expected<AppScript, std::string> read_app_script(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return std::unexpected(fmt::format("{}: {}", path, error.message()));
  if (size > kMaxScriptBytes) {
    return std::unexpected(fmt::format("{} is over {} bytes", path, kMaxScriptBytes));
  }
  std::ifstream file(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), {}};
  // A failed open leaves the iterators yielding empty text, which would otherwise be reported as
  // bad JSON.
  if (!file && !file.eof()) return std::unexpected(fmt::format("{} can't be read", path));
  bool too_deep = false;
  const auto deep = [&too_deep](int depth, Json::parse_event_t, Json&) {
    // Stays true once set. Returning false makes the parser drop the value and carry on, not stop.
    too_deep = too_deep || depth > kMaxScriptNesting;
    return !too_deep;
  };
  const Json script = Json::parse(text, deep, /*allow_exceptions=*/false);
  // Has to come before the next check: dropped values can leave a discarded tree, or a smaller
  // valid one that would pass for the whole script.
  if (too_deep)
    return std::unexpected(fmt::format("{} nests deeper than {}", path, kMaxScriptNesting));
  if (script.is_discarded()) return std::unexpected(fmt::format("{} isn't JSON", path));
  try {
    return from_json(script);
  } catch (const ScriptError& wrong) {
    return std::unexpected(fmt::format("{}: {}", path, wrong.what()));
  }
}

}  // namespace marlinth::testing
