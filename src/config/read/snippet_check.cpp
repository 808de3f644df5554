/*
 * Checks a snippet's texts in a fixed order, name, command, description, group, and returns the
 * message of the first that fails. Lengths and control characters are judged on the untrimmed
 * text.
 */
#include "config/read/snippet_check.hpp"

#include <fmt/format.h>

#include "base/trim.hpp"
#include "base/utf8.hpp"
#include "config/read/quoted_text.hpp"

namespace marlinth::config {
namespace {

bool is_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f);
}

bool is_blank(std::string_view text) {
  return base::trim_white_space(text).empty();
}

// `next_char` must move `pos` past the character it decodes, or the loop would not end.
bool has_control(std::string_view text, std::u32string_view allowed = {}) {
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = base::next_char(text, pos);
    if (is_control(cp) && allowed.find(cp) == allowed.npos) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> check_snippet(const Snippet& snippet) {
  if (is_blank(snippet.name)) return "needs a name";
  // The limit itself is allowed: 60 characters pass, 61 fail.
  if (base::utf8_length(snippet.name) > kSnippetNameMax || has_control(snippet.name)) {
    return fmt::format("name can't be {}", printable_quoted(snippet.name));
  }
  if (is_blank(snippet.command)) return "needs a command";
  if (base::utf8_length(snippet.command) > kSnippetCommandMax) {
    return fmt::format("command is longer than {} characters", kSnippetCommandMax);
  }
  // Tabs and line feeds may stand in a command, but a carriage return is refused.
  if (has_control(snippet.command, U"\t\n")) {
    return "command has control characters other than lines and tabs";
  }
  if (base::utf8_length(snippet.description) > kSnippetDescriptionMax) {
    return fmt::format("description is longer than {} characters", kSnippetDescriptionMax);
  }
  // There is no blank test here, so an empty group passes.
  if (base::utf8_length(snippet.group) > kSnippetGroupMax || has_control(snippet.group)) {
    return fmt::format("group can't be {}", printable_quoted(snippet.group));
  }
  return std::nullopt;
}

}  // namespace marlinth::config
