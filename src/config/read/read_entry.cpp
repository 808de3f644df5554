/*
 * Rebuilds a TOML document from merged dotted settings so that Config can be read from it, and
 * turns a parse error into a ReadError.
 */
#include "config/read/read_entry.hpp"

#include "config/settings/config.hpp"

namespace marlinth::config {

ReadError parse_failure(const toml::ParseError& error, std::string_view text) {
  return ReadError{error.message(), {}, error.span, std::string(text)};
}

toml::Document merged_document(const MergedSettings& settings) {
  toml::Document document;
  for (const auto& [dotted, value] : settings) {
    // Splits at the first dot: "font.size" becomes the key "size" in the section "font". A key
    // without a dot is skipped without an error.
    const size_t dot = dotted.find('.');
    if (dot == std::string::npos) continue;
    const std::string section = dotted.substr(0, dot);
    toml::Item* item = document.root.get(section);
    if (item == nullptr) {
      item = &document.root.insert(toml::Key(section), toml::Item(toml::Value::inline_table()));
    }
    // Every root item is a section table made just above.
    item->as_value()->as_inline_table()->insert(toml::Key(dotted.substr(dot + 1)), value);
  }
  return document;
}

base::Result<Config> Config::from_document(const MergedSettings& settings) {
  // Needs a name of its own, because the Node made below only points into it while from_toml
  // reads.
  const toml::Document document = merged_document(settings);
  auto config = Config::from_toml(Node::of(document.root));
  if (!config) return std::unexpected(base::Error(std::move(config.error().message)));
  return std::move(*config);
}

}  // namespace marlinth::config
