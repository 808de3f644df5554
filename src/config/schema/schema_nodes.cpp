/*
 * Builds and edits the schema nodes shared by the generator. Primitive nodes come from fixed
 * literals; the editing functions first turn a boolean node into an object, then set keys on it in
 * place. The nullable form is made from a finished node, by widening its own keywords or by
 * wrapping it when widening wouldn't be enough.
 */
#include <cmath>
#include <cstdint>
#include <string>

#include "config/schema/schema_context.hpp"

namespace marlinth::config {

using nlohmann::json;

json string_subschema(const SchemaContext& /*context*/) {
  return json{{"type", "string"}};
}

json boolean_node() {
  return json{{"type", "boolean"}};
}

json float_node() {
  return json{{"type", "number"}, {"format", "float"}};
}

json uint8_node() {
  return json{{"type", "integer"}, {"format", "uint8"}, {"minimum", 0}, {"maximum", 255}};
}

json uint16_node() {
  return json{{"type", "integer"}, {"format", "uint16"}, {"minimum", 0}, {"maximum", 65535}};
}

// A 32-bit count has no "maximum": settings that need one set their own.
json uint32_node() {
  return json{{"type", "integer"}, {"format", "uint32"}, {"minimum", 0}};
}

json null_node() {
  return json{{"type", "null"}};
}

// The node is changed in place and returned by reference, so callers can index the result; a node
// that isn't a boolean passes through unchanged.
json& as_object_node(json& node) {
  if (node.is_boolean()) {
    node = node.get<bool>() ? json::object() : json{{"not", json::object()}};
  }
  return node;
}

void set_text(json& node, std::string_view key, std::string_view text) {
  if (text.empty()) return;
  as_object_node(node)[std::string(key)] = std::string(text);
}

void add_property(json& node, std::string_view name, json property, PropertyNeed need) {
  json& object = as_object_node(node);
  object["properties"][std::string(name)] = std::move(property);
  if (need == PropertyNeed::Required) object["required"].push_back(std::string(name));
}

namespace {

bool names_numeric(const json& type) {
  return type == "number" || type == "integer";
}

bool holds(const json& list, const json& value) {
  for (const auto& element : list) {
    if (element == value) return true;
  }
  return false;
}

bool allows_null_alternative(const json& alternative) {
  if (!alternative.is_object() || !alternative.contains("type")) return false;
  const json& type = alternative["type"];
  return type == "null" || (type.is_array() && holds(type, "null"));
}

// {"anyOf": [...]} alone, with an alternative that already admits null.
bool is_nullable_any_of(const json& node) {
  // This test lets nullable_node run twice on a node without nesting a second "anyOf".
  if (node.size() != 1 || !node.contains("anyOf") || !node["anyOf"].is_array()) return false;
  for (const auto& alternative : node["anyOf"]) {
    if (allows_null_alternative(alternative)) return true;
  }
  return false;
}

}  // namespace

bool is_numeric_node(const json& node) {
  if (!node.is_object() || !node.contains("type")) return false;
  const json& type = node["type"];
  if (type.is_array()) {
    for (const auto& element : type) {
      if (names_numeric(element)) return true;
    }
    return false;
  }
  return names_numeric(type);
}

json nullable_node(json node) {
  // true already accepts null; false accepts nothing, so null is all that remains.
  if (node.is_boolean()) return node.get<bool>() ? node : null_node();
  if (is_nullable_any_of(node)) return node;
  // Keywords side by side must all hold, so a null added to "type" would still fail a "oneOf"
  // beside it; such a node is wrapped whole.
  for (const char* combinator : {"if", "allOf", "anyOf", "oneOf", "$ref"}) {
    if (node.contains(combinator)) return json{{"anyOf", json::array({node, null_node()})}};
  }
  if (node.contains("type")) {
    json& type = node["type"];
    // Both "type" and "enum" have to admit null: {"type": "string", "enum": ["a"]} becomes
    // {"type": ["string", "null"], "enum": ["a", null]}.
    if (type.is_string() && type != "null") {
      type = json::array({type, "null"});
    } else if (type.is_array() && !holds(type, "null")) {
      type.push_back("null");
    }
  }
  if (node.contains("const")) {
    json value = node["const"];
    node.erase("const");
    if (!value.is_null()) node["enum"] = json::array({value, nullptr});
  } else if (node.contains("enum") && node["enum"].is_array() && !holds(node["enum"], nullptr)) {
    node["enum"].push_back(nullptr);
  }
  return node;
}

json number_value(double value) {
  // The size test comes first because casting a double beyond the int64_t range is undefined;
  // below 9.0e15 whole doubles are exact. NaN and the infinities fail it and stay floats.
  if (std::abs(value) < 9.0e15 && std::trunc(value) == value) {
    return json(static_cast<int64_t>(value));
  }
  return json(value);
}

}  // namespace marlinth::config
