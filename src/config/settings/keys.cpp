/*
 * Expands the action list into the descriptor rows and serves the defaults and the names from
 * them, with a row's place in the table being its action's number.
 */
#include "config/settings/keys.hpp"

namespace marlinth::config {

namespace {

// Every action is a key binding in the category "Keys"; the rows hold the rest.
SchemaNotes binding_notes(SchemaNotes notes) {
  notes.category = "Keys";
  notes.control = "binding";
  return notes;
}

}  // namespace

std::span<const KeyField, kKeyActionCount> Keys::fields() {
  // Built on the first call, when binding_notes runs once per row, and kept until the program
  // ends, so the spans handed out stay valid.
  static const std::array<KeyField, kKeyActionCount> table{{
#define MARLINTH_KEY_ACTION_ROW(name, enumerator, macos, linux_text, windows, ...)             \
  KeyField{                                                                                    \
      #name, KeyAction::enumerator, PerPlatform<std::string_view>(macos, linux_text, windows), \
      {},    Presence::Always,      binding_notes(SchemaNotes __VA_ARGS__)},
      MARLINTH_KEY_ACTIONS(MARLINTH_KEY_ACTION_ROW)
#undef MARLINTH_KEY_ACTION_ROW
  }};
  return table;
}

Keys Keys::for_platform(Platform platform) {
  return defaults_for<Keys>(platform);
}

std::string_view action_name(KeyAction action) {
  // The index isn't range-checked, so the action has to be a real enumerator.
  return Keys::fields()[static_cast<std::size_t>(action)].name;
}

}  // namespace marlinth::config
