// The edits' messages, the key's two parts, and the helpers both edits use.

#include <fmt/format.h>

#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "config/edit/edit.hpp"
#include "config/edit/edit_parts.hpp"
#include "config/edit/save_error.hpp"
#include "toml/parser.hpp"

namespace marlinth::config::edit {

// The views point at string literals, so they never dangle. message() passes the text to fmt as a
// format string with one argument, so each kind's text keeps exactly one {}: a second one would
// make fmt throw.
std::string_view describe(EditErrorKind kind) {
  switch (kind) {
    case EditErrorKind::Parse:
      return "the file has an error to fix first: {}";
    case EditErrorKind::NotASection:
      return "{} is set to a value in this file, not a section";
    case EditErrorKind::BadKey:
      return "{} isn't a setting name (section.name)";
  }
  // Reached only by a value outside the enum; with no default case above, the compiler can warn
  // when a new kind is left out.
  return "";
}

// fmt::runtime is needed because the format string is picked at run time. Braces inside detail are
// harmless: it is an argument and isn't scanned for placeholders.
std::string EditError::message() const {
  return fmt::format(fmt::runtime(describe(kind)), detail);
}

// Both parts are views into key, which must outlive them. "font.size" gives "font" and "size";
// "font.size.x" splits at the first dot, and the dot left in "size.x" makes it BadKey, as do
// ".size" and "font.".
EditResult<SplitKey> split_key(std::string_view key) {
  const size_t dot = key.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view section = key.substr(0, dot);
    const std::string_view name = key.substr(dot + 1);
    if (!section.empty() && !name.empty() && name.find('.') == std::string_view::npos) {
      return SplitKey{section, name};
    }
  }
  return std::unexpected(EditError{EditErrorKind::BadKey, std::string(key)});
}

std::string SaveError::message() const {
  if (const auto* edit = std::get_if<EditError>(&failure)) return edit->message();
  // The variant has two alternatives, so once get_if finds no EditError this get takes the other
  // one.
  const auto& io = std::get<SaveIoError>(failure);
  return fmt::format("can't write {}: {}", base::utf8_lossy(io.path.native()), io.source);
}

namespace detail {

EditResult<toml::Document> parse_text(std::string_view text) {
  auto document = toml::parse(text);
  if (!document) {
    std::string description = document.error().message();
    // message() puts the description inside a line of its own, so trailing blanks and line breaks
    // go; a description of nothing else becomes empty.
    const size_t kept = description.find_last_not_of(" \t\r\n");
    description.resize(kept == std::string::npos ? 0 : kept + 1);
    return std::unexpected(EditError{EditErrorKind::Parse, std::move(description)});
  }
  return std::move(*document);
}

// The pointer leads into document and is good only while that document lives unchanged. Both
// [font] with size below it and font = { size = 13.0 } are found.
const toml::Value* value_in(const toml::Document& document, std::string_view section,
                            std::string_view name) {
  const toml::Item* item = document.root.get(section);
  if (item == nullptr) return nullptr;
  if (const toml::Table* table = item->as_table()) {
    const toml::Item* entry = table->get(name);
    return entry != nullptr ? entry->as_value() : nullptr;
  }
  const toml::Value* value = item->as_value();
  const toml::InlineTable* inline_table = value != nullptr ? value->as_inline_table() : nullptr;
  return inline_table != nullptr ? inline_table->get(name) : nullptr;
}

// Each character is decoded at a copy of the position, and pos moves on only once it proves to be
// white space, so the first other character stays in the result.
std::string_view trim_start(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos;
    if (!base::is_white_space(base::next_char(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

bool spans_lines(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace detail
}  // namespace marlinth::config::edit
