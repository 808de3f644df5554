#pragma once
// Small facts about key events that every keyboard encoding reads.

#include <optional>
#include <string>
#include <vector>

#include "vt/input_events.hpp"

namespace marlinth::vt::detail {

std::vector<char32_t> code_points(std::string_view text);
// The one character of a `Character` key; none for other keys or longer text.
std::optional<char32_t> single_char(const Key& key);
// The characters a `Character` key types (empty for other keys).
std::string key_chars(const Key& key);
const key::Named* named(const Key& key);
bool is_named(const Key& key, NamedKey which);
// What the key types: the event's text, else the key's characters.
std::string typed_text(const KeyEvent& event);

}  // namespace marlinth::vt::detail
