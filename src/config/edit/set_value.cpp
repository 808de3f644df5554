// Setting one value: the commented default line of a header table turned into
// the live line when that reads back right, else an edit of the document.

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "config/edit/edit.hpp"
#include "config/edit/edit_parts.hpp"
#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace marlinth::config::edit {
namespace {

// Where every table header of `table` and below starts, array-of-tables
// members included. The parser bounds how deep tables nest, so the recursion
// is bounded too.
void collect_table_starts(const toml::Table& table, std::vector<size_t>& starts) {
  for (const toml::Entry& entry : table.entries()) {
    if (const toml::Table* sub = entry.item.as_table()) {
      if (sub->header_span) starts.push_back(sub->header_span->begin);
      collect_table_starts(*sub, starts);
    } else if (const toml::ArrayOfTables* array = entry.item.as_array_of_tables()) {
      for (const toml::Table& member : array->tables) {
        if (member.header_span) starts.push_back(member.header_span->begin);
        collect_table_starts(member, starts);
      }
    }
  }
}

// "#", blanks, the name, blanks, "=": a commented line that sets `name`.
bool comments_out(std::string_view line, std::string_view name) {
  std::string_view rest = detail::trim_start(line);
  if (!rest.starts_with('#')) return false;
  rest = detail::trim_start(rest.substr(1));
  if (!rest.starts_with(name)) return false;
  rest = detail::trim_start(rest.substr(name.size()));
  return rest.starts_with('=');
}

// The commented default line of `name` in the body of `section` (a header
// table): from its first byte, indentation included, to the end of its text
// (a CR or LF ending it excluded). Only the section's own body is searched:
// from the line break after its header to the next header of any table.
std::optional<toml::Span> find_commented_line(std::string_view text, const toml::Document& document,
                                              const toml::Table& section, std::string_view name) {
  const toml::Span header = *section.header_span;
  std::vector<size_t> starts;
  collect_table_starts(document.root, starts);
  size_t end = text.size();
  for (const size_t start : starts) {
    if (start > header.begin) end = std::min(end, start);
  }
  size_t begin = std::min(text.find('\n', header.end), text.size());
  begin = std::min(begin, end);

  for (size_t line_start = begin;;) {
    const size_t line_end = std::min(text.find('\n', line_start), end);
    std::string_view line = text.substr(line_start, line_end - line_start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    if (comments_out(line, name)) return toml::Span{line_start, line_start + line.size()};
    if (line_end >= end) return std::nullopt;
    line_start = line_end + 1;
  }
}

std::optional<std::string> quick_set(std::string_view text, const toml::Document& document,
                                     SplitKey key, const std::string& value_text) {
  const toml::Item* item = document.root.get(key.section);
  const toml::Table* section = item != nullptr ? item->as_table() : nullptr;
  if (section == nullptr || !section->header_span || section->contains(key.name)) {
    return std::nullopt;
  }
  const std::optional<toml::Span> line = find_commented_line(text, document, *section, key.name);
  if (!line) return std::nullopt;

  std::string edited;
  edited.reserve(text.size() + value_text.size() + key.name.size());
  edited.append(text.substr(0, line->begin));
  edited.append(fmt::format("{} = {}", key.name, value_text));
  edited.append(text.substr(line->end));

  // The name may need quotes, or the value span lines: only a text that
  // reads back with the new value is kept.
  auto reread = toml::parse(edited);
  if (!reread) return std::nullopt;
  const toml::Value* now = detail::value_in(*reread, key.section, key.name);
  if (now == nullptr || toml::to_string(*now) != value_text) return std::nullopt;
  return edited;
}

[[nodiscard]] EditResult<std::string> structural_set(toml::Document document, SplitKey key,
                                                     toml::Value value) {
  toml::Item* item = document.root.get(key.section);
  if (item == nullptr) {
    toml::Table table(toml::TableKind::Header);
    // An empty line between the new section and whatever comes before it.
    table.decor.prefix = document.line_ending;
    item = &document.root.insert(toml::Key(std::string(key.section)), toml::Item(std::move(table)));
  }
  if (toml::Table* table = item->as_table()) {
    table->set(key.name, std::move(value));
  } else if (toml::Value* inline_value = item->as_value();
             inline_value != nullptr && inline_value->as_inline_table() != nullptr) {
    inline_value->as_inline_table()->set(key.name, std::move(value));
  } else {
    return std::unexpected(EditError{EditErrorKind::NotASection, std::string(key.section)});
  }
  return toml::to_string(document);
}

}  // namespace

EditResult<std::string> set_value(std::string_view text, std::string_view key,
                                  const toml::Value& value) {
  const auto parts = split_key(key);
  if (!parts) return std::unexpected(parts.error());
  toml::Value bare = value;
  bare.clear_decor();
  const std::string value_text = toml::to_string(bare);

  auto document = detail::parse_text(text);
  if (!document) return std::unexpected(document.error());
  if (auto quick = quick_set(text, *document, *parts, value_text)) return std::move(*quick);
  return structural_set(std::move(*document), *parts, std::move(bare));
}

}  // namespace marlinth::config::edit
