// Taking one value out: its line turned back into the commented default line
// (or dropped) when the entry stands on a line of its own, else the entry
// removed from the document.

#include <fmt/format.h>

#include <optional>
#include <string>

#include "config/edit/edit.hpp"
#include "config/edit/edit_parts.hpp"
#include "toml/writer.hpp"

namespace marlinth::config::edit {
namespace {

bool only_white_space(std::string_view text) {
  return detail::trim_start(text).empty();
}

// True when the text has no `name` under `section` (or does not parse).
bool key_absent(std::string_view text, std::string_view section, std::string_view name) {
  auto document = detail::parse_text(text);
  if (!document) return false;
  const toml::Item* item = document->root.get(section);
  if (item == nullptr) return true;
  if (const toml::Table* table = item->as_table()) return !table->contains(name);
  const toml::Value* value = item->as_value();
  const toml::InlineTable* inline_table = value != nullptr ? value->as_inline_table() : nullptr;
  return inline_table == nullptr || !inline_table->contains(name);
}

std::optional<std::string> quick_reset(std::string_view text, const toml::Document& document,
                                       SplitKey key,
                                       const std::optional<toml::Value>& default_value) {
  const toml::Item* item = document.root.get(key.section);
  const toml::Table* section = item != nullptr ? item->as_table() : nullptr;
  const toml::Entry* entry = section != nullptr ? section->entry(key.name) : nullptr;
  const toml::Value* value = entry != nullptr ? entry->item.as_value() : nullptr;
  if (value == nullptr || !entry->key.span || !value->span()) return std::nullopt;

  const size_t key_begin = entry->key.span->begin;
  const size_t value_end = value->span()->end;
  const size_t break_before =
      key_begin == 0 ? std::string_view::npos : text.rfind('\n', key_begin - 1);
  const size_t line_start = break_before == std::string_view::npos ? 0 : break_before + 1;
  // The line feed ending the line; a value written over several lines is
  // covered whole.
  const size_t line_end = std::min(text.find('\n', value_end), text.size());
  // A CRLF file stays CRLF: the carriage return belongs to the line break.
  size_t content_end = line_end;
  if (line_end < text.size() && line_end > value_end && text[line_end - 1] == '\r') --content_end;

  const std::string_view indent = text.substr(line_start, key_begin - line_start);
  const std::string_view tail = detail::trim_start(text.substr(value_end, content_end - value_end));
  if (!only_white_space(indent) || !(tail.empty() || tail.starts_with('#'))) return std::nullopt;

  std::string edited(text.substr(0, line_start));
  if (default_value) {
    toml::Value bare = *default_value;
    bare.clear_decor();
    const std::string comment = fmt::format("{}# {} = {}", indent, key.name, toml::to_string(bare));
    // A comment of several lines would leave its later lines live.
    if (detail::spans_lines(comment)) return std::nullopt;
    edited.append(comment);
    edited.append(text.substr(content_end));
  } else {
    edited.append(text.substr(std::min(line_end + 1, text.size())));
  }
  if (!key_absent(edited, key.section, key.name)) return std::nullopt;
  return edited;
}

std::string structural_reset(std::string_view text, toml::Document document, SplitKey key) {
  toml::Item* item = document.root.get(key.section);
  bool removed = false;
  if (item != nullptr) {
    if (toml::Table* table = item->as_table()) {
      removed = table->remove(key.name);
    } else if (toml::Value* value = item->as_value();
               value != nullptr && value->as_inline_table() != nullptr) {
      removed = value->as_inline_table()->remove(key.name);
    }
  }
  return removed ? toml::to_string(document) : std::string(text);
}

}  // namespace

EditResult<std::string> reset_value(std::string_view text, std::string_view key,
                                    const std::optional<toml::Value>& default_value) {
  const auto parts = split_key(key);
  if (!parts) return std::unexpected(parts.error());
  auto document = detail::parse_text(text);
  if (!document) return std::unexpected(document.error());
  if (auto quick = quick_reset(text, *document, *parts, default_value)) return std::move(*quick);
  return structural_reset(text, std::move(*document), *parts);
}

}  // namespace marlinth::config::edit
