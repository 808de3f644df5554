// Building the catalog: the defaults' TOML form walked side by side with the
// root schema. Every schema member of an unexpected JSON type counts as
// absent, silently: the schema is our own, so a mismatch is a gap in its
// texts, not a fault worth stopping for.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/catalog/catalog.hpp"
#include "config/catalog/catalog_walk.hpp"
#include "config/schema/root_schema.hpp"
#include "config/schema/schema_context.hpp"
#include "config/settings/config.hpp"
#include "config/settings/toml_form.hpp"
#include "logging/panic.hpp"

namespace marlinth::config {
namespace {

using Json = nlohmann::json;

// The member `name` of an object node, or null.
const Json* member(const Json& node, std::string_view name) {
  if (!node.is_object()) return nullptr;
  const auto found = node.find(name);
  return found == node.end() ? nullptr : &*found;
}

const std::string* string_member(const Json& node, std::string_view name) {
  const Json* found = member(node, name);
  return found && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

std::optional<std::string> optional_string(const Json& node, std::string_view name) {
  if (const std::string* text = string_member(node, name)) return *text;
  return std::nullopt;
}

// Whole numbers (unsigned or negative) become the nearest double.
std::optional<double> number_member(const Json& node, std::string_view name) {
  const Json* found = member(node, name);
  if (!found || !found->is_number()) return std::nullopt;
  return found->get<double>();
}

// Only the JSON true counts; the text "true" does not.
bool flag_member(const Json& node, std::string_view name) {
  const Json* found = member(node, name);
  return found && found->is_boolean() && found->get<bool>();
}

// The string elements of a list member, in order; other elements skipped.
std::vector<std::string> string_list(const Json& node, std::string_view name) {
  std::vector<std::string> texts;
  const Json* found = member(node, name);
  if (!found || !found->is_array()) return texts;
  for (const Json& element : *found) {
    if (element.is_string()) texts.push_back(element.get<std::string>());
  }
  return texts;
}

// A schema node usable for a section or a setting: an object or a boolean.
const Json* schema_node(const Json& properties, std::string_view name) {
  const Json* found = member(properties, name);
  return found && (found->is_object() || found->is_boolean()) ? found : nullptr;
}

// The choices of "oneOf", else of "enum"; none when neither is a list.
std::optional<std::vector<SettingChoice>> choices(const Json& property) {
  if (const Json* one_of = member(property, "oneOf"); one_of && one_of->is_array()) {
    std::vector<SettingChoice> found;
    for (const Json& alternative : *one_of) {
      if (auto choice = choices_of(alternative)) found.push_back(std::move(*choice));
    }
    return found;
  }
  if (const Json* words = member(property, "enum"); words && words->is_array()) {
    std::vector<SettingChoice> found;
    for (const Json& word : *words) {
      if (word.is_string()) found.push_back({word.get<std::string>(), {}});
    }
    return found;
  }
  return std::nullopt;
}

SettingKind kind_by_type(const Json& property) {
  using Tag = SettingKind::Tag;
  const std::string* type = string_member(property, "type");
  if (!type) return SettingKind::of(Tag::String);
  if (*type == "boolean") return SettingKind::of(Tag::Bool);
  if (*type == "integer") return SettingKind::of(Tag::Integer);
  if (*type == "number") return SettingKind::of(Tag::Number);
  if (*type == "array") return SettingKind::of(Tag::List);
  return SettingKind::of(Tag::String);
}

// An explicit control wins over choices, and choices over the JSON type.
SettingKind kind_of(const Json& property, const std::optional<std::string>& control) {
  if (control == "auto-integer") return SettingKind::of(SettingKind::Tag::AutoInteger);
  if (control == "binding") return SettingKind::of(SettingKind::Tag::Binding);
  if (auto found = choices(property)) return SettingKind::choice(std::move(*found));
  return kind_by_type(property);
}

SettingEntry make_entry(std::string_view section_name, std::string_view name, const Json& property,
                        const Json& section) {
  SettingEntry entry;
  entry.key = std::string(section_name) + "." + std::string(name);
  entry.section = std::string(section_name);
  entry.name = std::string(name);
  // A boolean schema has no members: every lookup below finds nothing.
  entry.control = optional_string(property, "x-control");
  entry.kind = kind_of(property, entry.control);
  const std::string* title = string_member(property, "title");
  entry.title = title ? *title : entry.name;
  if (const std::string* description = string_member(property, "description")) {
    entry.description = paragraphs(*description);
  }
  if (const std::string* category = string_member(property, "x-category")) {
    entry.category = *category;
  }
  entry.keywords = string_list(property, "x-keywords");
  entry.minimum = number_member(property, "minimum");
  entry.maximum = number_member(property, "maximum");
  entry.step = number_member(property, "x-step");
  entry.unit = optional_string(property, "x-unit");
  entry.placeholder = optional_string(property, "x-placeholder");
  entry.platforms = string_list(property, "x-platforms");
  entry.manual = number_member(property, "x-manual");
  entry.hidden = flag_member(property, "x-hidden");
  entry.ai = flag_member(property, "x-ai");
  entry.local = flag_member(property, "x-local") || flag_member(section, "x-local");
  // An empty group on the setting falls back; an empty one on the section
  // is kept, as the section chose it.
  if (const std::string* group = string_member(property, "x-group"); group && !group->empty()) {
    entry.group = *group;
  } else if (const std::string* section_group = string_member(section, "x-group")) {
    entry.group = *section_group;
  } else {
    entry.group = entry.section;
  }
  return entry;
}

// One section: `items` are the section table's entries in document order
// (a standard or an inline table's; only their keys are read).
template <typename Items>
void add_section(Catalog& catalog, std::string_view name, const Items& items,
                 const Json* properties) {
  const Json* section = properties ? schema_node(*properties, name) : nullptr;
  CatalogSection& added = catalog.sections.emplace_back();
  added.name = std::string(name);
  if (!section) return;
  if (const std::string* description = string_member(*section, "description")) {
    added.description = paragraphs(*description);
  }
  const Json* settings = member(*section, "properties");
  if (!settings) return;
  for (const auto& setting : items) {
    // A key whose value is a table is not looked into: it is one setting.
    const Json* property = schema_node(*settings, setting.name());
    if (!property) continue;
    catalog.entries.push_back(make_entry(name, setting.name(), *property, *section));
  }
}

// Calls fn(name, items) for each top-level table of the document, standard
// or inline, with its entries in document order; other items are skipped.
template <typename Fn>
void for_each_section(const toml::Document& settings, Fn&& fn) {
  for (const auto& top : settings.root.entries()) {
    const toml::Value* value = top.item.as_value();
    if (const toml::InlineTable* inline_table = value ? value->as_inline_table() : nullptr) {
      fn(top.name(), inline_table->entries());
    } else if (const toml::Table* table = top.item.as_table()) {
      fn(top.name(), table->entries());
    }
  }
}

}  // namespace

Catalog catalog_from(nlohmann::json schema, const toml::Document& settings) {
  Catalog catalog;
  catalog.schema = std::move(schema);
  const Json* properties = member(catalog.schema, "properties");
  // One allocation for the entries, however many sections there are.
  size_t settings_count = 0;
  for_each_section(settings,
                   [&](std::string_view, const auto& items) { settings_count += items.size(); });
  catalog.entries.reserve(settings_count);
  for_each_section(settings, [&](std::string_view name, const auto& items) {
    add_section(catalog, name, items, properties);
  });
  return catalog;
}

Catalog build_catalog() {
  auto defaults = to_document(Config::defaults());
  if (!defaults) {
    // The defaults always serialise; one that does not is a bug.
    logging::panic("the settings serialize to TOML: " + defaults.error().chain());
  }
  return catalog_from(config_root_schema(SchemaContext(SchemaContract::Reading)), *defaults);
}

const Catalog& catalog() {
  // A function-local static: the first caller builds, concurrent first
  // callers wait for it, and the catalog is never freed while the process runs.
  static const Catalog* const built = new Catalog(build_catalog());
  return *built;
}

}  // namespace marlinth::config
