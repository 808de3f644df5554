/*
 * Parses a binding text into modifier bits and one key, or an error that names the offending part
 * where there is one. parse_binding takes off a final "+" key, splits the rest at each "+", and
 * lower-cases each part to look it up first as a modifier, then through recognise_key as a
 * character, function key, named key or alias. The checks that need the whole text, a missing key
 * and a bare character, come after the loop.
 */
#include "config/settings/binding.hpp"

#include <array>
#include <utility>
#include <vector>

#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace marlinth::config {
namespace {

struct Word {
  std::string_view text;
  Modifier modifier;
};
constexpr std::array<Word, 11> kModifierWords{{
    {"cmd", Modifier::Cmd},
    {"command", Modifier::Cmd},
    {"super", Modifier::Cmd},
    {"win", Modifier::Cmd},
    {"windows", Modifier::Cmd},
    {"ctrl", Modifier::Ctrl},
    {"control", Modifier::Ctrl},
    {"alt", Modifier::Alt},
    {"option", Modifier::Alt},
    {"opt", Modifier::Alt},
    {"shift", Modifier::Shift},
}};

// In NamedKey order.
constexpr std::array<std::string_view, 15> kKeyNames{
    "Enter", "Tab",    "Backspace", "Escape", "Space", "Insert", "Delete", "Home",
    "End",   "PageUp", "PageDown",  "Up",     "Down",  "Left",   "Right",
};

constexpr std::array<std::pair<std::string_view, NamedKey>, 7> kKeyAliases{{
    {"return", NamedKey::Enter},
    {"esc", NamedKey::Escape},
    {"del", NamedKey::Delete},
    {"arrowup", NamedKey::Up},
    {"arrowdown", NamedKey::Down},
    {"arrowleft", NamedKey::Left},
    {"arrowright", NamedKey::Right},
}};

constexpr int kLastFunctionKey = 35;

std::vector<char32_t> characters(std::string_view text) {
  std::vector<char32_t> out;
  size_t pos = 0;
  while (pos < text.size()) out.push_back(base::next_char(text, pos));
  return out;
}

// Lowering works on code points and can lengthen the text, as one character may lower to two.
std::string lower_case(std::string_view text) {
  std::u32string lowered;
  for (char32_t cp : characters(text)) base::append_lowercase(lowered, cp);
  std::string out;
  for (char32_t cp : lowered) base::append_utf8(out, cp);
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool is_control(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f);
}

std::optional<Modifier> modifier_of(std::string_view lowered) {
  for (const Word& word : kModifierWords) {
    if (word.text == lowered) return word.modifier;
  }
  return std::nullopt;
}

// Takes "f1" to "f35" from lower-cased text; "f05" is 5, while "f0" and "f36" are no key.
std::optional<FunctionKey> function_key(std::string_view lowered) {
  if (lowered.size() < 2 || lowered[0] != 'f') return std::nullopt;
  int number = 0;
  for (char c : lowered.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    // Leading zeros are allowed; stop counting once past the last key.
    number = std::min(number * 10 + (c - '0'), kLastFunctionKey + 1);
  }
  if (number < 1 || number > kLastFunctionKey) return std::nullopt;
  return FunctionKey{static_cast<uint8_t>(number)};
}

std::optional<BindingKey> recognise_key(std::string_view trimmed, std::string_view lowered) {
  if (lowered == "plus") return CharacterKey{"+"};
  const std::vector<char32_t> chars = characters(trimmed);
  // One code point makes a character key, so "F" is the letter f. A letter followed by a separate
  // combining mark is two and matches no key.
  if (chars.size() == 1) {
    if (is_control(chars[0]) || base::is_white_space(chars[0])) return std::nullopt;
    return CharacterKey{lower_case(trimmed)};
  }
  if (auto key = function_key(lowered)) return *key;
  const std::string folded = ascii_lower(trimmed);
  for (size_t i = 0; i < kKeyNames.size(); ++i) {
    // The index is the key's value, so the name table and the enum must change together.
    if (ascii_lower(kKeyNames[i]) == folded) return static_cast<NamedKey>(i);
  }
  for (const auto& [alias, key] : kKeyAliases) {
    if (alias == lowered) return key;
  }
  return std::nullopt;
}

std::unexpected<BindingError> fail(BindingErrorKind kind, std::string_view part = {}) {
  return std::unexpected(BindingError{kind, std::string(part)});
}

}  // namespace

std::string_view describe(BindingErrorKind kind) {
  switch (kind) {
    case BindingErrorKind::UnknownPart:
      return "{} isn't a modifier or a key";
    case BindingErrorKind::NoKey:
      return "a binding needs a key after its modifiers";
    case BindingErrorKind::TwoKeys:
      return "a binding has one key; {} comes after it";
    case BindingErrorKind::NeedsModifier:
      return "bind a key with Cmd, Ctrl or Alt, so typing it still reaches the program";
  }
  return "";
}

std::string BindingError::message() const {
  std::string text(describe(kind));
  // Just the first "{}" is replaced, so braces inside the part stay as typed. Kinds without a
  // placeholder keep their text.
  if (const size_t at = text.find("{}"); at != std::string::npos) text.replace(at, 2, part);
  return text;
}

std::expected<std::optional<Binding>, BindingError> parse_binding(std::string_view text) {
  std::string_view rest = base::trim_white_space(text);
  // Success with an empty optional: unbound is a valid result, not an error.
  if (rest.empty() || ascii_lower(rest) == "none") return std::nullopt;

  const bool plus_key = rest == "+" || rest.ends_with("++");
  // "Ctrl++" leaves "Ctrl": one "+" is the separator, the other the key.
  if (plus_key) rest = rest == "+" ? std::string_view{} : rest.substr(0, rest.size() - 2);

  uint8_t modifiers = 0;
  std::optional<BindingKey> key;
  size_t start = 0;
  while (true) {
    const size_t plus = rest.find('+', start);
    const std::string_view raw =
        rest.substr(start, plus == std::string_view::npos ? rest.npos : plus - start);
    const bool last = plus == std::string_view::npos;
    start = last ? rest.size() : plus + 1;
    // When the text was "+" alone, nothing is left and the loop sees one empty part, which is
    // skipped. Without a final "+" key an empty part is an error: "Ctrl+" fails with UnknownPart.
    if (!(plus_key && raw.empty())) {
      const std::string_view part = base::trim_white_space(raw);
      const std::string lowered = lower_case(part);
      if (auto modifier = modifier_of(lowered)) {
        // The key has to follow the modifiers: "C+Ctrl" is refused with TwoKeys, naming Ctrl.
        if (key) return fail(BindingErrorKind::TwoKeys, part);
        // Repeating a modifier changes nothing: "Ctrl+Control+C" equals "Ctrl+C".
        modifiers |= static_cast<uint8_t>(*modifier);
      } else {
        auto found = recognise_key(part, lowered);
        // The part is recognised before the second-key test, so "Ctrl+C+Foo" reports Foo as
        // unknown.
        if (!found) return fail(BindingErrorKind::UnknownPart, part);
        if (key) return fail(BindingErrorKind::TwoKeys, part);
        key = std::move(found);
      }
    }
    if (last) break;
  }

  if (plus_key) {
    // "Ctrl+C++" gets here with C already held.
    if (key) return fail(BindingErrorKind::TwoKeys, "+");
    key = CharacterKey{"+"};
  }
  if (!key) return fail(BindingErrorKind::NoKey);
  // The mask is 8 + 4 + 2 = 14. Shift is 1, so "Shift+A" gives 1 & 14 = 0 and is refused, while F5
  // passes without modifiers because it isn't a character key.
  constexpr uint8_t kTypingSafe = static_cast<uint8_t>(Modifier::Cmd) |
                                  static_cast<uint8_t>(Modifier::Ctrl) |
                                  static_cast<uint8_t>(Modifier::Alt);
  if (std::holds_alternative<CharacterKey>(*key) && (modifiers & kTypingSafe) == 0) {
    return fail(BindingErrorKind::NeedsModifier);
  }
  return Binding{std::move(*key), modifiers};
}

}  // namespace marlinth::config
