/*
 * Turns settings into a TOML document and, from there, into text. The record is first converted to
 * one inline table, whose entries move to the document root; the check for unrepresentable text
 * follows, and only the text path then rearranges the document for people. The single compiled
 * copy of to_toml_value for each settings record is also made here.
 */
#include "config/settings/toml_form.hpp"

#include "config/settings/config_fields.hpp"
#include "logging/panic.hpp"
#include "toml/layout.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {

#define MARLINTH_SETTINGS_TOML_DEFINITION(Type) \
  template std::optional<toml::Value> to_toml_value<Type>(const Type& value);
MARLINTH_SETTINGS_RECORDS(MARLINTH_SETTINGS_TOML_DEFINITION)
#undef MARLINTH_SETTINGS_TOML_DEFINITION

base::Result<toml::Document> to_document(const Config& config) {
  toml::Document document;
  toml::InlineTable top = to_toml(config);
  for (auto& entry : top.entries()) {
    document.root.insert(std::move(entry.key), toml::Item(std::move(entry.value)));
  }
  // Checking before the document is returned means layout and writing start only from values TOML
  // can hold.
  if (auto checked = toml::check_representable(document.root); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  return document;
}

base::Result<std::string> try_to_toml_string(const Config& config) {
  auto document = to_document(config);
  if (!document) return std::unexpected(std::move(document.error()));
  toml::lay_out_for_people(*document);
  return toml::to_string(*document);
}

std::string to_toml_string(const Config& config) {
  auto text = try_to_toml_string(config);
  if (!text) {
    // Settings read from a file or built from defaults always serialise; one
    // that does not is a bug.
    logging::panic("the settings serialize to TOML: " + text.error().chain());
  }
  return std::move(*text);
}

}  // namespace marlinth::config
