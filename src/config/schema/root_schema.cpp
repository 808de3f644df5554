/*
 * Builds the Config node, gives it the record's name as title when it has none of its own, and
 * adds the meta-schema URI.
 */
#include "config/schema/root_schema.hpp"

#include <string>

#include "config/schema/type_schema.hpp"
#include "config/settings/config.hpp"

namespace marlinth::config {

nlohmann::json config_root_schema(SchemaContext context) {
  nlohmann::json root = json_schema<Config>(context);
  as_object_node(root);
  if (!root.contains("title")) root["title"] = std::string(Config::info.name);
  root["$schema"] = std::string(kMetaSchemaUri);
  return root;
}

}  // namespace marlinth::config
