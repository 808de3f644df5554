/*
 * Turns the fields of a section table into accepted values and problems. SectionJudge::section
 * first flattens header and inline tables into one list, then looks each field up in the catalog,
 * checks its value, and stores it in accepted or pushes a problem onto the shared load state. The
 * last_good map has to be filled before section runs, since a refused value looks for its
 * replacement there; last_good_values takes it from the record of the previous load.
 */
#include "config/load/section_values.hpp"

#include <fmt/format.h>

#include "config/catalog/catalog.hpp"
#include "config/load/value_check.hpp"
#include "config/settings/toml_form.hpp"
#include "logging/panic.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {
namespace {

// The TOML form of the defaults, made once: refused values name their
// default, and making the document for each would cost more than the load.
const toml::Document& default_document() {
  static const toml::Document document = [] {
    auto made = to_document(Config::defaults());
    // The defaults always serialise; failing to is a programming error.
    if (!made) logging::panic("the settings serialize to TOML: " + made.error().chain());
    return std::move(*made);
  }();
  return document;
}

// Gives an empty suffix when the defaults hold no value for the key, so the message then ends at
// "using the default".
std::string default_suffix(std::string_view key) {
  auto value = get_setting(default_document(), key);
  if (!value) return "";
  return ", " + toml::to_string(*value);
}

// A field of a section, whichever form the section was written in.
struct SectionField {
  // Refers to the key inside the table passed to section, as the pointer below does for the value,
  // so a field is usable only while that table lives.
  const toml::Key& key;
  // None for a table under its own header or an array of tables.
  const toml::Value* value = nullptr;
};

}  // namespace

FileValues last_good_values(const LayerState& state, const std::filesystem::path& path) {
  if (state.previous == nullptr) return {};
  auto found = state.previous->values_by_file.find(path);
  if (found == state.previous->values_by_file.end()) return {};
  // This is a copy, so changing the result leaves the record of the previous load as it was.
  return found->second;
}

std::string unknown_setting_message(std::string_view key) {
  if (const SettingEntry* near = catalog().suggest(key)) {
    return fmt::format("there's no setting {}; did you mean {}?", key, near->key);
  }
  return fmt::format("there's no setting {}", key);
}

void SectionJudge::section(const toml::Key& name, const toml::Item& table) {
  std::vector<SectionField> fields;
  if (const toml::Table* header = table.as_table()) {
    for (const toml::Entry& entry : header->entries()) {
      fields.push_back(SectionField{entry.key, entry.item.as_value()});
    }
  } else if (const toml::InlineTable* inline_table = table.as_value()->as_inline_table()) {
    for (const toml::InlineEntry& entry : inline_table->entries()) {
      fields.push_back(SectionField{entry.key, &entry.value});
    }
  }
  const auto at = [&](std::optional<toml::Span> span) -> Position {
    if (!span) return std::nullopt;
    return line_and_column(text, span->begin);
  };
  for (const SectionField& field : fields) {
    const std::string key = fmt::format("{}.{}", name.name, field.key.name);
    const Position key_position = at(field.key.span);
    const SettingEntry* entry = catalog().get(key);
    if (entry == nullptr) {
      push_problem(state, Severity::Warning, path, key_position, key, unknown_setting_message(key));
      continue;
    }
    if (field.value == nullptr) {
      push_problem(state, Severity::Error, path, key_position, key,
                   fmt::format("{} must be {}", key, expected_text(*entry)));
      continue;
    }
    // The value's own span comes first so that the problem points at the refused text; the key's
    // position stands in when the value has none.
    const Position position = field.value->span() ? at(field.value->span()) : key_position;
    const uint64_t line = position ? position->first : 1;
    auto refusal = check_value(*entry, *field.value);
    if (!refusal) {
      // If a key is accepted twice, the later value and line replace the earlier ones.
      accepted.insert_or_assign(key, FileValue{field.value->without_decor(), line});
      continue;
    }
    std::string message = std::move(*refusal);
    if (auto kept = last_good.find(key); kept != last_good.end()) {
      message += fmt::format("; keeping {}", toml::to_string(kept->second.value));
      // Copies the whole FileValue, so the line stored is the one recorded with the old value, not
      // the line of the refused one.
      accepted.insert_or_assign(key, kept->second);
    } else {
      message += "; using the default" + default_suffix(key);
    }
    push_problem(state, Severity::Error, path, position, key, std::move(message));
  }
}

}  // namespace marlinth::config
