// The binding parser: texts that bind, texts that unbind and the four
// refusals.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "config/settings/binding.hpp"
#include "config/settings/keys.hpp"

namespace marlinth::config {
namespace {

// One bit per modifier, so they combine with |: kCmd | kShift is 9. The values must agree with the
// ones the parser sets, because whole Binding values are compared.
constexpr uint8_t kShift = 1;
constexpr uint8_t kAlt = 2;
constexpr uint8_t kCtrl = 4;
constexpr uint8_t kCmd = 8;

// Takes the modifiers first, in the order the texts spell them, while Binding itself is
// initialised with the key first.
Binding bind(uint8_t modifiers, BindingKey key) {
  return Binding{std::move(key), modifiers};
}
CharacterKey ch(std::string text) {
  return CharacterKey{std::move(text)};
}

TEST(KeysBinding, TextsThatBind) {
  // Case and the spaces around each piece don't matter, and a repeated modifier counts once. A
  // character key is stored in lower case, so Ctrl+C expects "c" and no Shift. A + that ends the
  // text after another + is the plus key: Ctrl++ is Ctrl with "+", and extra pluses, as in
  // Ctrl++++, change nothing.
  const std::pair<std::string_view, Binding> cases[] = {
      {"ctrl+c", bind(kCtrl, ch("c"))},
      {"Ctrl+C", bind(kCtrl, ch("c"))},
      {"CONTROL + c", bind(kCtrl, ch("c"))},
      {"  Ctrl+C \t", bind(kCtrl, ch("c"))},
      {"Cmd+Shift+]", bind(kCmd | kShift, ch("]"))},
      {"Super+Return", bind(kCmd, NamedKey::Enter)},
      {"win+Enter", bind(kCmd, NamedKey::Enter)},
      {"command+enter", bind(kCmd, NamedKey::Enter)},
      {"Alt+a", bind(kAlt, ch("a"))},
      {"Enter", bind(0, NamedKey::Enter)},
      {"Shift+Tab", bind(kShift, NamedKey::Tab)},
      {"F5", bind(0, FunctionKey{5})},
      {"f5", bind(0, FunctionKey{5})},
      {"F05", bind(0, FunctionKey{5})},
      {"F1", bind(0, FunctionKey{1})},
      {"F35", bind(0, FunctionKey{35})},
      {"Ctrl++", bind(kCtrl, ch("+"))},
      {"Ctrl+plus", bind(kCtrl, ch("+"))},
      {"Ctrl+Plus", bind(kCtrl, ch("+"))},
      {"Ctrl+++", bind(kCtrl, ch("+"))},
      {"+Ctrl++", bind(kCtrl, ch("+"))},
      {"Ctrl++++", bind(kCtrl, ch("+"))},
      {"Shift+Ctrl+Alt+Cmd+F12", bind(kShift | kCtrl | kAlt | kCmd, FunctionKey{12})},
      {"Ctrl+Ctrl+A", bind(kCtrl, ch("a"))},
      {"Ctrl+Shift+[", bind(kCtrl | kShift, ch("["))},
      {"Ctrl+{", bind(kCtrl, ch("{"))},
      {"Ctrl+\xC3\x89", bind(kCtrl, ch("\xC3\xA9"))},   // É gives é
      {"Ctrl+\xC4\xB0", bind(kCtrl, ch("i\xCC\x87"))},  // U+0130 lower-cases to two
      {"option+arrowleft", bind(kAlt, NamedKey::Left)},
      {"ctrl+esc", bind(kCtrl, NamedKey::Escape)},
      {"ctrl+del", bind(kCtrl, NamedKey::Delete)},
      {"pageup", bind(0, NamedKey::PageUp)},
      {"PAGEUP", bind(0, NamedKey::PageUp)},
  };
  for (const auto& [text, binding] : cases) {
    auto parsed = parse_binding(text);
    // Streamed operands are evaluated only when the assertion fails, so error() is never asked of
    // a result that holds a value.
    ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error().message();
    EXPECT_EQ(*parsed, binding) << text;
  }
}

TEST(KeysBinding, TextsThatLeaveTheActionUnbound) {
  for (std::string_view text : {"", "   ", "none", "None", "NONE", " none \t"}) {
    // The result has two layers: the outer one says the text was accepted, the inner one whether
    // it names a key. Empty, blank and none in any case give an accepted text with an empty inner
    // value.
    auto parsed = parse_binding(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_FALSE(parsed->has_value()) << text;
  }
}

TEST(KeysBinding, TextsThatAreRefusedWithTheirMessage) {
  // Shift alone doesn't count as a modifier that frees a character key, so Shift+A is refused like
  // A. Function keys run from 1 to 35, and a number too long for an integer is refused as an
  // unknown word. F+5 reads F as the letter, which makes 5 a second key. An empty piece, as in
  // "Ctrl+", is quoted as nothing, so its message starts with a space. An unknown word wins over a
  // second key: Ctrl+A+Foo complains about Foo.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"nones", "nones isn't a modifier or a key"},
      {"A", "bind a key with Cmd, Ctrl or Alt, so typing it still reaches the program"},
      {"Shift+A", "bind a key with Cmd, Ctrl or Alt, so typing it still reaches the program"},
      {"Shift+=", "bind a key with Cmd, Ctrl or Alt, so typing it still reaches the program"},
      {"+", "bind a key with Cmd, Ctrl or Alt, so typing it still reaches the program"},
      {"++", "bind a key with Cmd, Ctrl or Alt, so typing it still reaches the program"},
      {"F0", "F0 isn't a modifier or a key"},
      {"F36", "F36 isn't a modifier or a key"},
      {"F256", "F256 isn't a modifier or a key"},
      {"f-5", "f-5 isn't a modifier or a key"},
      {"F99999999999999999999999", "F99999999999999999999999 isn't a modifier or a key"},
      {"F+5", "a binding has one key; 5 comes after it"},
      {"Ctrl+A++", "a binding has one key; + comes after it"},
      {"Ctrl+", " isn't a modifier or a key"},
      {"+Ctrl+A", " isn't a modifier or a key"},
      {"Ctrl+ ++", " isn't a modifier or a key"},
      {"none++", "none isn't a modifier or a key"},
      {"Ctrl+Shift", "a binding needs a key after its modifiers"},
      {"Ctrl+A+B", "a binding has one key; B comes after it"},
      {"Ctrl+A+Shift", "a binding has one key; Shift comes after it"},
      {"Ctrl+A+Foo", "Foo isn't a modifier or a key"},
      {"Ctrl+ab", "ab isn't a modifier or a key"},
      {"Ctrl+e\xCC\x81", "e\xCC\x81 isn't a modifier or a key"},
      {"Ctrl+\x01", "\x01 isn't a modifier or a key"},
  };
  for (const auto& [text, message] : cases) {
    auto parsed = parse_binding(text);
    ASSERT_FALSE(parsed.has_value()) << text;
    // The message quotes the piece as it was typed, not in lower case: Ctrl+A+B reports B.
    EXPECT_EQ(parsed.error().message(), message) << text;
  }
  auto two = parse_binding("Ctrl+A+B");
  ASSERT_FALSE(two.has_value());
  // Looks at the error value itself, its kind and the offending piece, where the table above sees
  // only the message made from them.
  EXPECT_EQ(two.error(), (BindingError{BindingErrorKind::TwoKeys, "B"}));
}

TEST(KeysBinding, EveryDefaultBindingParses) {
  for (Platform platform : kAllPlatforms) {
    const Keys keys = Keys::for_platform(platform);
    // Goes over the stored texts rather than the rows. Actions set to none pass as well, since
    // none is an accepted text; the test ties the default table to the parser's grammar.
    for (const std::string& text : keys.bindings) {
      auto parsed = parse_binding(text);
      EXPECT_TRUE(parsed.has_value()) << text << ": " << parsed.error().message();
    }
  }
}

}  // namespace
}  // namespace marlinth::config
