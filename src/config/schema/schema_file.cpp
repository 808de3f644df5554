/*
 * Turns the catalog's root schema into file text: it collects the settings whose default varies by
 * platform, works on a copy of the schema, and drops the defaults of the sections and of those
 * settings before dumping.
 */
#include "config/schema/schema_file.hpp"

#include <nlohmann/json.hpp>

#include <vector>

namespace marlinth::config {

std::string schema_json(const Catalog& catalog) {
  nlohmann::json schema = catalog.schema;
  std::vector<const SettingEntry*> differing;
  for (const SettingEntry& entry : catalog.entries) {
    if (default_differs_by_platform(entry)) differing.push_back(&entry);
  }
  const auto properties = schema.is_object() ? schema.find("properties") : schema.end();
  if (properties != schema.end() && properties->is_object()) {
    for (auto& [section, member] : properties->items()) {
      // Erasing by key throws on a node that isn't an object, such as a boolean schema.
      if (!member.is_object()) continue;
      member.erase("default");
      const auto settings = member.find("properties");
      // A list has "items" and no "properties", so it loses just its own default.
      if (settings == member.end() || !settings->is_object()) continue;
      for (const SettingEntry* entry : differing) {
        if (entry->section != section) continue;
        const auto setting = settings->find(entry->name);
        if (setting != settings->end() && setting->is_object()) setting->erase("default");
      }
    }
  }
  // Our descriptions are UTF-8; should one ever not be, the file still writes.
  return schema.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace marlinth::config
