/*
 * Compiles json_schema once for each type in the MARLINTH_SETTINGS_RECORDS list and holds the
 * helpers that need no template. For a record's field, add_row builds the value's node, sets
 * texts, bounds and default, then calls apply_notes; enum_node copies its table into WordText
 * entries and hands them to enumeration_node.
 */
#include "config/schema/type_schema.hpp"

#include <string>

#include "config/settings/config_fields.hpp"

namespace marlinth::config {

#define MARLINTH_SETTINGS_SCHEMA_DEFINITION(Type) \
  template nlohmann::json json_schema<Type>(const SchemaContext& context);
// The header runs the same list through an extern declaration, so both sides stay in step; an
// extern instantiation without this one would fail to link.
MARLINTH_SETTINGS_RECORDS(MARLINTH_SETTINGS_SCHEMA_DEFINITION)
#undef MARLINTH_SETTINGS_SCHEMA_DEFINITION

}  // namespace marlinth::config

namespace marlinth::config::detail {

using nlohmann::json;

// Bounds that add_row sets beside "anyOf" limit the number alone, since "minimum" and "maximum"
// ignore strings such as "auto".
json grid_size_node() {
  return json{{"anyOf", json::array({json{{"const", "auto"}, {"description", "Fit the screen."}},
                                     json{{"type", "integer"}}})}};
}

namespace {

json text_list(const std::vector<std::string_view>& texts) {
  json list = json::array();
  for (std::string_view text : texts) list.push_back(std::string(text));
  return list;
}

}  // namespace

void apply_notes(json& node, const SchemaNotes& notes) {
  as_object_node(node);
  set_text(node, "x-category", notes.category);
  set_text(node, "x-group", notes.group);
  if (!notes.keywords.empty()) node["x-keywords"] = text_list(notes.keywords);
  if (notes.step) node["x-step"] = number_value(*notes.step);
  set_text(node, "x-unit", notes.unit);
  set_text(node, "x-placeholder", notes.placeholder);
  if (!notes.platforms.empty()) node["x-platforms"] = text_list(notes.platforms);
  set_text(node, "x-control", notes.control);
  if (notes.manual) node["x-manual"] = number_value(*notes.manual);
  if (notes.local) node["x-local"] = true;
  if (notes.hidden) node["x-hidden"] = true;
  if (notes.ai) node["x-ai"] = true;
}

json enumeration_node(std::span<const WordText> words, std::string_view description) {
  json node;
  bool any_described = false;
  for (const WordText& word : words) any_described = any_described || !word.description.empty();
  if (!any_described) {
    json list = json::array();
    for (const WordText& word : words) list.push_back(std::string(word.word));
    node = json{{"type", "string"}, {"enum", std::move(list)}};
  } else {
    json alternatives = json::array();
    json* run = nullptr;  // the "enum" list of the undescribed words just before
    // Words a and b without texts, c with one and d without give three alternatives: the enum [a,
    // b], the constant c, the enum [d].
    for (const WordText& word : words) {
      if (word.description.empty()) {
        if (run == nullptr) {
          alternatives.push_back(json{{"type", "string"}, {"enum", json::array()}});
          run = &alternatives.back()["enum"];
        }
        run->push_back(std::string(word.word));
        continue;
      }
      // The pointer is dropped before the push, which may move the elements and leave it dangling.
      run = nullptr;
      alternatives.push_back(json{{"type", "string"},
                                  {"const", std::string(word.word)},
                                  {"description", std::string(word.description)}});
    }
    node = json{{"oneOf", std::move(alternatives)}};
  }
  set_text(node, "description", description);
  return node;
}

}  // namespace marlinth::config::detail
