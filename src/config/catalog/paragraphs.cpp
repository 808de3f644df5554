/*
 * Turns hard-wrapped description text into flowing paragraphs, and reads one schema alternative
 * into a choice whose description is reflowed the same way.
 */
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/trim.hpp"
#include "config/catalog/catalog.hpp"

namespace marlinth::config {
namespace {

// One paragraph's lines, each trimmed, joined with single spaces. A final
// line feed ends the last line rather than starting an empty one.
void append_reflowed(std::string& out, std::string_view piece) {
  // Tracks the first line of this piece; testing whether `out` is empty would not do, as it
  // already holds the earlier paragraphs.
  bool first = true;
  while (!piece.empty()) {
    const size_t feed = piece.find('\n');
    const std::string_view line = piece.substr(0, feed);
    if (!first) out += ' ';
    out += base::trim_white_space(line);
    first = false;
    if (feed == std::string_view::npos) break;
    piece.remove_prefix(feed + 1);
  }
}

}  // namespace

std::string paragraphs(std::string_view text) {
  std::string out;
  // The result never outgrows the input: trimming only shortens, and each separator is no longer
  // than the line feeds it replaces.
  out.reserve(text.size());
  bool first = true;
  // "a\n b\n\nc" becomes "a b\n\nc". Empty text still makes one pass and yields an empty string.
  while (true) {
    const size_t blank = text.find("\n\n");
    if (!first) out += "\n\n";
    append_reflowed(out, text.substr(0, blank));
    first = false;
    if (blank == std::string_view::npos) break;
    text.remove_prefix(blank + 2);
  }
  return out;
}

std::optional<SettingChoice> choices_of(const nlohmann::json& member) {
  if (!member.is_object()) return std::nullopt;
  const auto constant = member.find("const");
  if (constant == member.end() || !constant->is_string()) return std::nullopt;
  SettingChoice choice{constant->get<std::string>(), {}};
  const auto description = member.find("description");
  // A missing or non-string description leaves the choice valid, with empty text.
  if (description != member.end() && description->is_string()) {
    choice.description = paragraphs(description->get_ref<const std::string&>());
  }
  return choice;
}

}  // namespace marlinth::config
