#pragma once
// Reading the settings lists (`[[hosts]]`, `[[profiles]]`, `[[snippets]]`
// and the rest) entry by entry: each entry is rendered back to its own TOML
// text, read alone and judged alone, so one bad entry is left out with an
// error naming it while its neighbours stay.
//
// A list is an array of tables or an inline array; of an inline array only
// the inline tables count (other elements are dropped without a message) and
// its entries have no position, since they are read again from their own
// text. Any other value leaves out the whole list with one error.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/load/load_state.hpp"
#include "config/read/read_entry.hpp"
#include "toml/table.hpp"

namespace marlinth::config {

// The words a list's messages use: "hosts" and "host", "ai_models" and
// "AI model".
struct ListWords {
  std::string_view list_key;
  std::string_view entry_word;
};

// Where the errors of one file's lists go.
struct ListContext {
  LayerState& state;
  const std::filesystem::path& path;
  std::string_view file_text;
};

// One table of a list, as written: a `[[list]]` table or an inline table.
struct ListTable {
  const toml::Table* table = nullptr;
  const toml::InlineTable* inline_table = nullptr;
  Position position;

  std::string text() const;
  // The label of a left-out entry: {word} "{name}", else {word} "{id}",
  // else {word} {number}.
  std::string label(std::string_view entry_word, size_t number) const;
};

// The tables of a list value; none (after adding the error) when the value
// is not a list of tables.
std::optional<std::vector<ListTable>> list_tables(const ListContext& context,
                                                  const toml::Item& value, ListWords words);

// Reads and judges every table of a list; adds an error for each entry left
// out and returns the good ones in file order.
template <typename T, typename Judge>
std::vector<T> read_list(const ListContext& context, const toml::Item& value, ListWords words,
                         Judge judge) {
  std::vector<T> good;
  auto tables = list_tables(context, value, words);
  if (!tables) return good;
  for (size_t i = 0; i < tables->size(); ++i) {
    const ListTable& table = (*tables)[i];
    std::optional<std::string> reason;
    auto entry = read_entry<T>(table.text());
    if (!entry) {
      reason = std::move(entry.error().message);
    } else {
      reason = judge(*entry);
    }
    if (!reason) {
      good.push_back(std::move(*entry));
      continue;
    }
    push_problem(context.state, Severity::Error, context.path, table.position, words.list_key,
                 table.label(words.entry_word, i + 1) + ": " + *reason + "; leaving it out");
  }
  return good;
}

std::vector<Profile> read_profiles(LayerState& state, const std::filesystem::path& path,
                                   std::string_view file_text, const toml::Item& value,
                                   ListWords words);
std::vector<SavedHost> read_hosts(LayerState& state, const std::filesystem::path& path,
                                  std::string_view file_text, const toml::Item& value,
                                  ListWords words);

}  // namespace marlinth::config
