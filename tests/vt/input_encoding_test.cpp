// Keys, mouse and paste as the program reads them, under each encoding.

#include <gtest/gtest.h>

#include <string>

#include "support/case_name.hpp"
#include "vt/input_encoding.hpp"

namespace marlinth::vt {
namespace {

using test_support::PrintTo;

using namespace modifier;

// Compares the exact bytes from encode_key, encode_mouse and paste_text with expected strings. chr
// and named build a key event, with and at change one field of it, and kitty, mok, app and win32
// build the modes it is encoded under. These rows sit in two tables, one for keys and one for the
// mouse, and each row runs as its own parameterized test, so a row depends on no other. An empty
// expected string means that the event sends nothing to the program. Paste has a plain test that
// loops over its own small table.
KeyEvent chr(std::string produced, uint8_t mods = 0, std::optional<std::string> text = std::nullopt,
             std::string bare = "") {
  KeyEvent e;
  e.key = key::Character{produced};
  // Without `bare` the key counts as unshifted. Shifted letters must pass it: chr("A", kShift,
  // "A", "a") gives the kitty encoder 97 as its key code and 65 as the alternate, hence
  // "97:65;2u".
  e.bare_key = key::Character{bare.empty() ? produced : bare};
  e.modifiers = mods;
  // The text defaults to the produced character even under Ctrl. That is why "ctrl 1" expects a
  // plain "1", while the Ctrl+A cases pass "\x01" as the text themselves.
  e.text = text ? text : std::optional<std::string>(produced);
  // Filled in for one-byte characters alone and lowered, so "A" and "a" name the same key. For
  // longer UTF-8, such as the emoji case, the field keeps its default, and the win32 record
  // expects 0 for both key code and scan code.
  if (produced.size() == 1) e.layout_key = static_cast<char32_t>(std::tolower(produced[0]));
  return e;
}

// Text and layout_key keep their defaults here, so the bytes expected for Enter, Tab or Space must
// come from the key itself. `number` matters for NamedKey::F, where 5 means F5.
KeyEvent named(NamedKey k, uint8_t mods = 0, uint8_t number = 0) {
  KeyEvent e;
  e.key = key::Named{k, number};
  e.bare_key = e.key;
  e.modifiers = mods;
  return e;
}

// Takes the event by value and returns the changed copy, so calls can be nested inside a table
// row.
KeyEvent with(KeyEvent e, KeyState s) {
  e.state = s;
  return e;
}
KeyEvent at(KeyEvent e, KeyLocation l) {
  e.location = l;
  return e;
}

// The flags are bits and are combined with |. In the table 2 lets releases and repeats be
// reported, 4 adds the shifted alternate, 8 sends plain text keys as sequences too, and 16 appends
// the text.
KeyModes kitty(uint8_t flags) {
  KeyModes m;
  m.kitty_flags = flags;
  return m;
}
// Level 1 leaves keys that already have a control byte alone, so Ctrl+A stays "\x01"; level 2
// sends it as "27;5;97~". Shift+A remains text even at level 2.
KeyModes mok(uint8_t level) {
  KeyModes m;
  m.modify_other_keys = level;
  return m;
}
KeyModes app(bool cursor, bool keypad) {
  KeyModes m;
  m.app_cursor = cursor;
  m.app_keypad = keypad;
  return m;
}
KeyModes win32() {
  KeyModes m;
  m.win32_input_on = true;
  return m;
}

struct KeyCase {
  const char* name;
  KeyEvent event;
  KeyModes modes;
  // A std::string, not a C string, because Ctrl+Space expects one NUL byte, which a literal would
  // end at.
  std::string bytes;
};

// Modifiers in the CSI forms are sent as 1 plus the bits Shift 1, Alt 2 and Ctrl 4: Ctrl+Up gives
// "1;5A" and mok1 Ctrl+Shift+A gives "27;6;65~". Win32 records read key code, scan code,
// character, down, control state and repeat count, so Ctrl+Enter is 13;28;10;1;8;1 and its release
// would have 0 in the fourth place.
const KeyCase kKeys[] = {
    // Legacy.
    {"up", named(NamedKey::Up), {}, "\x1b[A"},
    {"up app cursor", named(NamedKey::Up), app(true, false), "\x1bOA"},
    {"ctrl up ignores app cursor", named(NamedKey::Up, kCtrl), app(true, false), "\x1b[1;5A"},
    {"shift tab", named(NamedKey::Tab, kShift), {}, "\x1b[Z"},
    {"ctrl shift tab", named(NamedKey::Tab, kCtrl | kShift), {}, "\t"},
    {"ctrl backspace", named(NamedKey::Backspace, kCtrl), {}, "\x08"},
    {"alt backspace", named(NamedKey::Backspace, kAlt), {}, "\x1b\x7f"},
    {"enter", named(NamedKey::Enter), {}, "\r"},
    {"enter in newline mode", named(NamedKey::Enter), KeyModes{.newline = true}, "\r\n"},
    {"ctrl a", chr("a", kCtrl, "\x01"), {}, "\x01"},
    {"ctrl alt a", chr("a", kCtrl | kAlt, "\x01"), {}, "\x1b\x01"},
    {"ctrl 1 has no control byte", chr("1", kCtrl), {}, "1"},
    {"ctrl space", named(NamedKey::Space, kCtrl), {}, std::string(1, '\0')},
    {"alt x", chr("x", kAlt), {}, "\x1bx"},
    {"super is not sent", chr("x", kSuper), {}, ""},
    {"release is not sent", with(chr("x"), KeyState::Released), {}, ""},
    {"repeat is a press", with(chr("x"), KeyState::Repeated), {}, "x"},
    {"keypad 5 app keypad", at(chr("5"), KeyLocation::Numpad), app(false, true), "\x1bOu"},
    {"keypad enter app keypad", at(named(NamedKey::Enter), KeyLocation::Numpad), app(false, true),
     "\x1bOM"},
    {"keypad 5 with shift", at(chr("5", kShift), KeyLocation::Numpad), app(false, true), "5"},
    {"f1", named(NamedKey::F, 0, 1), {}, "\x1bOP"},
    {"shift f1", named(NamedKey::F, kShift, 1), {}, "\x1b[1;2P"},
    {"f5", named(NamedKey::F, 0, 5), {}, "\x1b[15~"},
    {"shift f5", named(NamedKey::F, kShift, 5), {}, "\x1b[15;2~"},
    {"f20", named(NamedKey::F, 0, 20), {}, "\x1b[34~"},
    {"f21 nothing", named(NamedKey::F, 0, 21), {}, ""},
    {"delete", named(NamedKey::Delete), {}, "\x1b[3~"},
    {"ctrl page down", named(NamedKey::PageDown, kCtrl), {}, "\x1b[6;5~"},
    {"context menu", named(NamedKey::ContextMenu), {}, "\x1b[29~"},
    {"media key nothing", named(NamedKey::MediaPlay), {}, ""},
    {"unidentified with text",
     [] {
       auto e = named(NamedKey::Enter);
       // bare_key still says Enter after this. Expecting the two bytes of é and not "\r" shows
       // that the text decides for an unidentified key.
       e.key = key::Unidentified{};
       e.text = "\xc3\xa9";
       return e;
     }(),
     {},
     "\xc3\xa9"},
    // modifyOtherKeys.
    {"mok2 shift enter", named(NamedKey::Enter, kShift), mok(2), "\x1b[27;2;13~"},
    {"mok2 ctrl a", chr("a", kCtrl, "\x01"), mok(2), "\x1b[27;5;97~"},
    {"mok2 shift a is text", chr("A", kShift, "A", "a"), mok(2), "A"},
    {"mok1 ctrl a", chr("a", kCtrl, "\x01"), mok(1), "\x01"},
    {"mok1 ctrl shift a", chr("A", kCtrl | kShift, "\x01", "a"), mok(1), "\x1b[27;6;65~"},
    {"mok1 ctrl 1", chr("1", kCtrl), mok(1), "\x1b[27;5;49~"},
    {"mok1 ctrl backspace stays bs", named(NamedKey::Backspace, kCtrl), mok(1), "\x08"},
    // Kitty.
    {"kitty plain a is text", chr("a"), kitty(1), "a"},
    {"kitty ctrl a", chr("a", kCtrl, "\x01"), kitty(1), "\x1b[97;5u"},
    {"kitty escape", named(NamedKey::Escape), kitty(1), "\x1b[27u"},
    {"kitty enter plain is legacy", named(NamedKey::Enter), kitty(1), "\r"},
    {"kitty shift enter", named(NamedKey::Enter, kShift), kitty(1), "\x1b[13;2u"},
    {"kitty up plain is legacy", named(NamedKey::Up), kitty(1), "\x1b[A"},
    {"kitty ctrl up", named(NamedKey::Up, kCtrl), kitty(1), "\x1b[1;5A"},
    {"kitty shift f3", named(NamedKey::F, kShift, 3), kitty(1), "\x1b[13;2~"},
    {"kitty f13", named(NamedKey::F, 0, 13), kitty(1), "\x1b[57376u"},
    {"kitty release ctrl a", with(chr("a", kCtrl, "\x01"), KeyState::Released), kitty(1 | 2),
     "\x1b[97;5:3u"},
    {"kitty release plain a", with(chr("a"), KeyState::Released), kitty(1 | 2), ""},
    {"kitty repeat up plain is legacy", with(named(NamedKey::Up), KeyState::Repeated), kitty(1 | 2),
     "\x1b[A"},
    {"kitty repeat ctrl up", with(named(NamedKey::Up, kCtrl), KeyState::Repeated), kitty(1 | 2),
     "\x1b[1;5:2A"},
    {"kitty release without flag 2", with(chr("a", kCtrl), KeyState::Released), kitty(1), ""},
    {"kitty shift a with alternates", chr("A", kShift, "A", "a"), kitty(1 | 4), "A"},
    {"kitty shift a all keys", chr("A", kShift, "A", "a"), kitty(1 | 4 | 8), "\x1b[97:65;2u"},
    {"kitty all keys with text", chr("a", 0, "a"), kitty(8 | 16), "\x1b[97;1;97u"},
    {"kitty left shift without flag 8", named(NamedKey::Shift), kitty(1), ""},
    {"kitty left shift all keys", named(NamedKey::Shift), kitty(1 | 8), "\x1b[57441u"},
    {"kitty right control all keys", at(named(NamedKey::Control), KeyLocation::Right), kitty(8),
     "\x1b[57448u"},
    {"kitty numpad 5 plain is legacy", at(chr("5"), KeyLocation::Numpad), kitty(1), "5"},
    {"kitty numpad 5 all keys with text", at(chr("5"), KeyLocation::Numpad), kitty(1 | 8 | 16),
     "\x1b[57404;1;53u"},
    {"kitty media play", named(NamedKey::MediaPlay), kitty(1), "\x1b[57428u"},
    {"kitty plain space is text", named(NamedKey::Space), kitty(1), " "},
    {"kitty ctrl space", named(NamedKey::Space, kCtrl), kitty(1), "\x1b[32;5u"},
    // Win32 input.
    {"win32 enter", named(NamedKey::Enter), win32(), "\x1b[13;28;13;1;0;1_"},
    {"win32 enter release", with(named(NamedKey::Enter), KeyState::Released), win32(),
     "\x1b[13;28;13;0;0;1_"},
    {"win32 ctrl enter", named(NamedKey::Enter, kCtrl), win32(), "\x1b[13;28;10;1;8;1_"},
    {"win32 f1", named(NamedKey::F, 0, 1), win32(), "\x1b[112;59;0;1;0;1_"},
    {"win32 a", chr("a"), win32(), "\x1b[65;30;97;1;0;1_"},
    {"win32 ctrl a", chr("a", kCtrl, "\x01"), win32(), "\x1b[65;30;1;1;8;1_"},
    {"win32 shift quote",
     [] {
       auto e = chr("\"", kShift);
       // chr would leave the double quote here, since lowering does not change it. The record
       // needs the unshifted apostrophe to find key code 222 and scan code 40, while the character
       // field stays 34, the double quote.
       e.layout_key = U'\'';
       return e;
     }(),
     win32(), "\x1b[222;40;34;1;16;1_"},
    {"win32 up is enhanced", named(NamedKey::Up), win32(), "\x1b[38;72;0;1;256;1_"},
    {"win32 numpad star", at(chr("*"), KeyLocation::Numpad), win32(), "\x1b[106;55;42;1;0;1_"},
    {"win32 right alt press", at(named(NamedKey::Alt), KeyLocation::Right), win32(),
     "\x1b[18;56;0;1;257;1_"},
    {"win32 shift release clears its bit", with(named(NamedKey::Shift, kShift), KeyState::Released),
     win32(), "\x1b[16;42;0;0;0;1_"},
    {"win32 emoji is two units", chr("\xf0\x9f\x98\x80"), win32(),
     "\x1b[0;0;55357;1;0;1_\x1b[0;0;56832;1;0;1_"},
    {"win32 gives way to kitty", chr("a", kCtrl, "\x01"),
     [] {
       auto m = win32();
       // Both protocols are on at once, and the expected bytes are the kitty form: 97 for the
       // letter and 5 for Ctrl (1 + 4).
       m.kitty_flags = 1;
       return m;
     }(),
     "\x1b[97;5u"},
};

class KeyTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, EncodesExactly) {
  const KeyCase& c = GetParam();
  // Compares whole strings, so extra bytes fail as surely as missing ones.
  EXPECT_EQ(encode_key(c.event, c.modes), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTable, ::testing::ValuesIn(kKeys), test_support::CaseName());

MouseModes mouse_modes(bool clicks, bool drag, bool motion, bool sgr, bool utf8) {
  // Filled by position: all five are bools, so a change in the order of the MouseModes members
  // would still compile and silently switch on the wrong mode.
  return MouseModes{clicks, drag, motion, sgr, utf8};
}

struct MouseCase {
  const char* name;
  // After the action come the modifiers, then the row, then the column, both from zero. The
  // Ctrl+right press at 4, 9 shows the order: it is sent as "10;5", column first and from one.
  MouseEvent event;
  MouseModes modes;
  std::string bytes;
};

// These three must stand above kMice, which copies them: namespace-scope objects in one source
// file are initialized from top to bottom.
const MouseModes kClicks = mouse_modes(true, false, false, false, false);
const MouseModes kSgr = mouse_modes(true, false, false, true, false);
const MouseModes kUtf8 = mouse_modes(true, false, false, false, true);

// Without SGR each value is sent as a character 32 higher, and positions count from one. Column
// 222 becomes 222 + 1 + 32 = 255, the last that fits a byte; 223 gives 256, which UTF-8 mode sends
// as C4 80. There the end is column 2015, whose 2048 would need three bytes. A release reports
// button 3, so Shift adds 4 and gives 3 + 4 + 32 = 39, the apostrophe. Motion adds 32 to the
// button: 32 for a left drag, 35 with no button held.
const MouseCase kMice[] = {
    {"sgr press", {mouse_action::Press{MouseButton::Left}, 0, 0, 0}, kSgr, "\x1b[<0;1;1M"},
    {"sgr release", {mouse_action::Release{MouseButton::Left}, 0, 0, 0}, kSgr, "\x1b[<0;1;1m"},
    {"sgr ctrl right press",
     {mouse_action::Press{MouseButton::Right}, kCtrl, 4, 9},
     kSgr,
     "\x1b[<18;10;5M"},
    {"x10 press", {mouse_action::Press{MouseButton::Left}, 0, 0, 0}, kClicks, "\x1b[M !!"},
    {"x10 release", {mouse_action::Release{MouseButton::Left}, 0, 0, 0}, kClicks, "\x1b[M#!!"},
    {"x10 shift release keeps modifier",
     {mouse_action::Release{MouseButton::Middle}, kShift, 0, 0},
     kClicks,
     "\x1b[M'!!"},
    {"wheel up", {mouse_action::Press{MouseButton::WheelUp}, 0, 1, 2}, kClicks, "\x1b[M`#\""},
    {"wheel release not sent", {mouse_action::Release{MouseButton::WheelUp}, 0, 0, 0}, kClicks, ""},
    {"x10 column 222",
     {mouse_action::Press{MouseButton::Left}, 0, 0, 222},
     kClicks,
     std::string("\x1b[M \xff!")},
    {"x10 column 223 nothing", {mouse_action::Press{MouseButton::Left}, 0, 0, 223}, kClicks, ""},
    {"utf8 column 223",
     {mouse_action::Press{MouseButton::Left}, 0, 0, 223},
     kUtf8,
     "\x1b[M \xc4\x80!"},
    {"utf8 column 2015 nothing", {mouse_action::Press{MouseButton::Left}, 0, 0, 2015}, kUtf8, ""},
    {"move without motion", {mouse_action::Move{}, 0, 0, 0}, kClicks, ""},
    {"drag with button",
     {mouse_action::Move{MouseButton::Left}, 0, 0, 0},
     mouse_modes(true, true, false, true, false),
     "\x1b[<32;1;1M"},
    {"drag mode move without button",
     {mouse_action::Move{}, 0, 0, 0},
     mouse_modes(false, true, false, true, false),
     ""},
    {"motion move without button",
     {mouse_action::Move{}, 0, 2, 3},
     mouse_modes(false, false, true, true, false),
     "\x1b[<35;4;3M"},
    {"no mode nothing", {mouse_action::Press{MouseButton::Left}, 0, 0, 0}, MouseModes{}, ""},
    {"back button sgr", {mouse_action::Press{MouseButton::Back}, 0, 0, 0}, kSgr, "\x1b[<128;1;1M"},
};

class MouseTable : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseTable, EncodesExactly) {
  const MouseCase& c = GetParam();
  // The same event may give different bytes or none depending on the modes, so both come from the
  // row.
  EXPECT_EQ(encode_mouse(c.event, c.modes), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Mouse, MouseTable, ::testing::ValuesIn(kMice), test_support::CaseName());

TEST(Paste, FiltersControlsAndLineEnds) {
  struct Case {
    std::string text;
    BracketedPaste mode;
    std::string bytes;
  };
  // CR LF, LF and CR each become one CR. In the second case the ESC inside the text is dropped and
  // "[201~" stays as ordinary characters, so the paste ends at the final mark. The third keeps tab
  // and é but drops DEL, 0x01 and U+009B, a control written as two bytes. Empty text still gets
  // both marks.
  const Case cases[] = {
      {"a\r\nb\nc\rd", BracketedPaste::Off, "a\rb\rc\rd"},
      {"ls\x1b[201~; rm -rf /\n", BracketedPaste::On, "\x1b[200~ls[201~; rm -rf /\r\x1b[201~"},
      {"tab\there\x7f\x01\xc2\x9b\xc3\xa9", BracketedPaste::Off, "tab\there\xc3\xa9"},
      {"", BracketedPaste::On, "\x1b[200~\x1b[201~"},
  };
  for (const auto& c : cases) EXPECT_EQ(paste_text(c.text, c.mode), c.bytes) << c.text;
}

}  // namespace
}  // namespace marlinth::vt
