#pragma once
// The root schema of the settings file: `Config`'s node with "$schema" naming
// the draft 2020-12 meta-schema. Built from the descriptor tables of `Config`,
// its 24 sections (the key-binding section among them) and its list entries;
// it holds no "$defs" and no "$ref", since every type is written in place.

#include <nlohmann/json.hpp>

#include "config/schema/schema_context.hpp"

namespace marlinth::config {

nlohmann::json config_root_schema(SchemaContext context);

}  // namespace marlinth::config
