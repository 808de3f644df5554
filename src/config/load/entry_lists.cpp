/*
 * Turns a list value from a parsed TOML document into table handles, and renders or labels each
 * handle for the code that reads it. list_tables accepts both ways of writing a list and sets one
 * pointer in each ListTable, which text and label then follow. read_profiles and read_hosts run
 * the whole path through read_list with their own judge. The handles point into the document, so
 * it must outlive them.
 */
#include "config/load/entry_lists.hpp"

#include <fmt/format.h>

#include "base/quote.hpp"
#include "config/catalog/catalog.hpp"
#include "config/load/entry_checks.hpp"

namespace marlinth::config {
namespace {

// One of the two pointers must be set: without an inline table, table is followed with no null
// test. In a header table, a key that holds a subtable gives null, as a missing key does.
const toml::Value* field_value(const ListTable& table, std::string_view name) {
  if (table.inline_table != nullptr) return table.inline_table->get(name);
  const toml::Item* item = table.table->get(name);
  return item != nullptr ? item->as_value() : nullptr;
}

}  // namespace

std::string ListTable::text() const {
  if (inline_table != nullptr) return table_to_toml_text(*inline_table);
  return table_to_toml_text(*table);
}

std::string ListTable::label(std::string_view entry_word, size_t number) const {
  const toml::Value* name = field_value(*this, "name");
  // An empty name falls through to the id: a shell with name "" and id "fish" is labelled shell
  // "fish". With neither key, the third one is shell 3.
  if (name != nullptr && name->as_string() != nullptr && !name->as_string()->empty()) {
    return fmt::format("{} {}", entry_word, base::quoted(*name->as_string()));
  }
  const toml::Value* id = field_value(*this, "id");
  if (id != nullptr && id->as_string() != nullptr) {
    return fmt::format("{} {}", entry_word, base::quoted(*id->as_string()));
  }
  return fmt::format("{} {}", entry_word, number);
}

std::optional<std::vector<ListTable>> list_tables(const ListContext& context,
                                                  const toml::Item& value, ListWords words) {
  std::vector<ListTable> tables;
  if (const toml::ArrayOfTables* array = value.as_array_of_tables()) {
    for (const toml::Table& table : array->tables) {
      Position position;
      if (table.header_span) {
        position = line_and_column(context.file_text, table.header_span->begin);
      }
      tables.push_back(ListTable{&table, nullptr, position});
    }
    return tables;
  }
  const toml::Value* plain = value.as_value();
  // An empty array gives an empty vector, not nullopt: it is a valid list without entries and adds
  // no error.
  if (plain != nullptr && plain->as_array() != nullptr) {
    for (const toml::Value& element : plain->as_array()->values) {
      if (const toml::InlineTable* table = element.as_inline_table()) {
        // Entry numbers count only the tables kept here: in [1, {}, {}] the first table is entry
        // 1.
        tables.push_back(ListTable{nullptr, table, std::nullopt});
      }
    }
    return tables;
  }
  push_problem(context.state, Severity::Error, context.path, std::nullopt, words.list_key,
               fmt::format("{} must be [[{}]] tables, each a {}", words.list_key, words.list_key,
                           words.entry_word));
  return std::nullopt;
}

std::vector<Profile> read_profiles(LayerState& state, const std::filesystem::path& path,
                                   std::string_view file_text, const toml::Item& value,
                                   ListWords words) {
  return read_list<Profile>(ListContext{state, path, file_text}, value, words, check_profile);
}

std::vector<SavedHost> read_hosts(LayerState& state, const std::filesystem::path& path,
                                  std::string_view file_text, const toml::Item& value,
                                  ListWords words) {
  return read_list<SavedHost>(ListContext{state, path, file_text}, value, words, check_saved_host);
}

}  // namespace marlinth::config
