#pragma once
// The JSON Schema (draft 2020-12) generator's context and its node rules.
//
// Every settings type describes itself through its descriptor table; the
// templates of type_schema.hpp turn a table into a schema node, using the
// rules here for the nodes they share (primitives, the optional form, texts,
// properties). Nodes are nlohmann::json values whose objects are std::maps,
// so members always come out in byte order of their keys, whatever order they
// were set in.
//
// Every settings type is written in place where it is used: no settings type
// contains itself, so the schema has no definitions and no "$ref".

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

namespace marlinth::config {

// Which side of the settings file a schema describes. Reading: what a reader
// accepts, so every field with a default is optional (the schema the system
// writes). Writing: what a writer produces, so every field that is always
// written is listed under "required".
enum class SchemaContract : uint8_t { Reading, Writing };

inline constexpr std::string_view kMetaSchemaUri = "https://json-schema.org/draft/2020-12/schema";

class SchemaContext {
 public:
  explicit SchemaContext(SchemaContract contract = SchemaContract::Reading) : contract_(contract) {}

  SchemaContract contract() const { return contract_; }

 private:
  SchemaContract contract_;
};

// Whether a property goes into "required" as well as "properties".
enum class PropertyNeed : uint8_t { Optional, Required };

// {"type": "string"}.
nlohmann::json string_subschema(const SchemaContext& context);

// The nodes of the primitive values: "type", and "format" with its range for
// the sized numbers.
nlohmann::json boolean_node();
nlohmann::json float_node();
nlohmann::json uint8_node();
nlohmann::json uint16_node();
nlohmann::json uint32_node();
nlohmann::json null_node();

// A schema node that is a boolean becomes an object first: true the empty
// object, false {"not": {}}.
nlohmann::json& as_object_node(nlohmann::json& node);

// Sets `key` to `text` unless the text is empty; an empty text removes nothing.
void set_text(nlohmann::json& node, std::string_view key, std::string_view text);

// Puts `property` under node["properties"][name]; a Required one is also
// appended to node["required"].
void add_property(nlohmann::json& node, std::string_view name, nlohmann::json property,
                  PropertyNeed need);

// True when the node's "type" is "number" or "integer", or a list holding one.
bool is_numeric_node(const nlohmann::json& node);

// The node of an optional value whose own node is `node`: a null alternative
// is added, folded into "type" and "enum" where that keeps the node simple,
// else as {"anyOf": [node, {"type": "null"}]}.
nlohmann::json nullable_node(nlohmann::json node);

// A whole number stays a JSON integer (1), a fractional one a float (0.5).
nlohmann::json number_value(double value);

}  // namespace marlinth::config
