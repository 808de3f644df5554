// Texts about values: bounds for messages, a setting's value in a
// configuration's TOML form, and one table written as a document.

#include <fmt/format.h>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "config/catalog/catalog.hpp"
#include "config/settings/toml_form.hpp"
#include "logging/panic.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {
namespace {

// A whole bound reads best as an integer ("1", not "1.0"); any other as the
// shortest decimal that reads back to the same double, never with an exponent.
std::string bound_text(double bound) {
  if (std::isfinite(bound) && std::trunc(bound) == bound) {
    return fmt::format("{:.0f}", bound == 0.0 ? 0.0 : bound);
  }
  return toml::format_float(bound);
}

toml::Document document_of(const Config& config) {
  auto document = to_document(config);
  if (!document) {
    // Settings the program holds always serialise; one that does not is a bug.
    logging::panic("the settings serialize to TOML: " + document.error().chain());
  }
  return std::move(*document);
}

std::optional<toml::Value> bare_copy(const toml::Value& value) {
  toml::Value copy = value;
  copy.clear_decor();
  return copy;
}

}  // namespace

std::optional<std::string> range_text(const SettingEntry& entry) {
  if (entry.minimum && entry.maximum) {
    return fmt::format("from {} to {}", bound_text(*entry.minimum), bound_text(*entry.maximum));
  }
  if (entry.minimum) return fmt::format("at least {}", bound_text(*entry.minimum));
  if (entry.maximum) return fmt::format("at most {}", bound_text(*entry.maximum));
  return std::nullopt;
}

std::optional<toml::Value> get_setting(const toml::Document& document, std::string_view key) {
  const size_t dot = key.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view section_name = key.substr(0, dot);
  const std::string_view name = key.substr(dot + 1);
  const toml::Item* section = document.root.get(section_name);
  if (!section) return std::nullopt;
  if (const toml::Table* table = section->as_table()) {
    const toml::Item* item = table->get(name);
    const toml::Value* value = item ? item->as_value() : nullptr;
    if (!value) return std::nullopt;
    return bare_copy(*value);
  }
  const toml::Value* section_value = section->as_value();
  const toml::InlineTable* inline_table =
      section_value ? section_value->as_inline_table() : nullptr;
  if (!inline_table) return std::nullopt;
  const toml::Value* value = inline_table->get(name);
  if (!value) return std::nullopt;
  return bare_copy(*value);
}

std::optional<toml::Value> get_setting(const Config& config, std::string_view key) {
  if (key.find('.') == std::string_view::npos) return std::nullopt;
  return get_setting(document_of(config), key);
}

const toml::Document& default_document(Platform platform) {
  // Made once: the schema file and the commented default file look up every
  // setting on every platform, and each form costs a whole serialisation.
  static const auto* const documents = new std::array<toml::Document, 3>{
      document_of(Config::for_platform(Platform::MacOs)),
      document_of(Config::for_platform(Platform::Linux)),
      document_of(Config::for_platform(Platform::Windows)),
  };
  switch (platform) {
    case Platform::MacOs:
      return (*documents)[0];
    case Platform::Windows:
      return (*documents)[2];
    case Platform::Linux:
      break;
  }
  return (*documents)[1];
}

bool default_differs_by_platform(const SettingEntry& entry) {
  std::optional<std::optional<std::string>> previous;
  bool differs = false;
  for (const Platform platform : kAllPlatforms) {
    const std::optional<toml::Value> value = get_setting(default_document(platform), entry.key);
    std::optional<std::string> text;
    if (value) text = toml::to_string(*value);
    if (previous && *previous != text) differs = true;
    previous = std::move(text);
  }
  return differs;
}

std::string table_to_toml_text(const toml::Table& table) {
  toml::Document document;
  for (const toml::Entry& entry : table.entries()) {
    document.root.insert(toml::Key(entry.name()), entry.item);
  }
  return toml::to_string(document);
}

std::string table_to_toml_text(const toml::InlineTable& table) {
  toml::Document document;
  for (const toml::InlineEntry& entry : table.entries()) {
    document.root.insert(toml::Key(entry.name()), toml::Item(entry.value));
  }
  return toml::to_string(document);
}

}  // namespace marlinth::config
