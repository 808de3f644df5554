#pragma once
// Reading settings from TOML text: one list entry by itself (`read_entry`),
// and the whole merged settings (`Config::from_document`, declared with
// `Config`).
//
// The loader renders each list entry to its own text and reads it alone, so
// one bad entry can be left out while the others stay; a failure, of the
// parse or of the reading, carries that text for `ReadError::display`.

#include <map>
#include <string>
#include <string_view>

#include "config/read/node.hpp"
#include "config/read/read_error.hpp"
#include "toml/parser.hpp"

namespace marlinth::config {

// The parse failure of `text` as a reading failure carrying the text.
ReadError parse_failure(const toml::ParseError& error, std::string_view text);

// Parses `text` as a TOML document and reads its root table with
// `T::from_toml`.
template <typename T>
[[nodiscard]] ReadResult<T> read_entry(std::string_view text) {
  auto document = toml::parse(text);
  if (!document) return std::unexpected(parse_failure(document.error(), text));
  auto record = T::from_toml(Node::of(document->root));
  if (!record) record.error().document = std::string(text);
  return record;
}

// The loader's merged settings: each value under its dotted key
// ("font.size", "keys.copy"). The entry lists are not among them: the loader
// reads and checks those entry by entry.
using MergedSettings = std::map<std::string, toml::Value>;

// The document holding `settings`, split at each key's first ".": the value
// goes into an inline table of the section named before the dot. A key
// without a dot names no setting and is left out.
toml::Document merged_document(const MergedSettings& settings);

}  // namespace marlinth::config
