/*
 * Unpacks the key variant and decodes its text for the encoders. A key of the wrong kind gives an
 * empty result, so callers can ask without checking first.
 */
#include "vt/key_common.hpp"

#include "base/utf8.hpp"

namespace marlinth::vt::detail {

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(base::next_char(text, pos));
  return out;
}

// Counts code points, not bytes: a two-byte é is one character.
std::optional<char32_t> single_char(const Key& key) {
  const auto* c = std::get_if<key::Character>(&key);
  if (!c) return std::nullopt;
  const auto cps = code_points(c->text);
  if (cps.size() != 1) return std::nullopt;
  return cps[0];
}

std::string key_chars(const Key& key) {
  const auto* c = std::get_if<key::Character>(&key);
  return c ? c->text : std::string();
}

const key::Named* named(const Key& key) {
  return std::get_if<key::Named>(&key);
}

bool is_named(const Key& key, NamedKey which) {
  const auto* n = named(key);
  return n && n->key == which;
}

// A text that is present but empty still wins over the key's characters.
std::string typed_text(const KeyEvent& event) {
  if (event.text) return *event.text;
  return key_chars(event.key);
}

}  // namespace marlinth::vt::detail
