#pragma once
// What the two edits share: reading the text as a document, finding a
// setting in it, and the line arithmetic of the quick edits. Internal to the
// edit module.

#include <string_view>

#include "config/edit/edit.hpp"
#include "toml/table.hpp"

namespace marlinth::config::edit::detail {

// The text as a document, or Parse with the reader's description.
[[nodiscard]] EditResult<toml::Document> parse_text(std::string_view text);

// The value of `name` in the root's table or inline table `section`; null
// when there is none, or the entry is not a value.
const toml::Value* value_in(const toml::Document& document, std::string_view section,
                            std::string_view name);

// `text` without Unicode white space at its start.
std::string_view trim_start(std::string_view text);

// True when the text holds a line break: a quick edit writes one line.
bool spans_lines(std::string_view text);

}  // namespace marlinth::config::edit::detail
