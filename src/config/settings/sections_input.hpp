/*
 * Stores the user's choices about pointer, pasting, clipboard access, messages and keys, with no
 * behaviour beyond reading and comparing. As in the other section records, the initialisers are
 * blanks and the field tables hold the real starting values; here that matters for protective
 * settings such as `confirm_multiline`, which is `false` until filled. The macOS members aren't
 * under any `#if`, so a record has the same members on each platform and equality compares them
 * there too.
 */
#pragma once
// The sections about input and the clipboard: mouse, pasting and its history,
// what programs may do with the clipboard, info messages, and the keyboard on
// macOS (stored and written on every platform). See descriptor.hpp.

#include <cstdint>
#include <tuple>

#include "config/settings/descriptor.hpp"
#include "config/settings/enums.hpp"

namespace marlinth::config {

struct Mouse {
  // 0 is outside the table's range of 1 to 20; the table starts at 3.
  uint8_t wheel_lines = 0;
  bool click_moves_cursor = false;
  bool edit_selection = false;
  RightClick right_click{};
  bool macos_control_click = false;

  static constexpr RecordInfo info{
      "Mouse", UnknownKeys::Skip, {.description = "The mouse and trackpad."}};

  MARLINTH_SETTINGS_READERS(Mouse);
  static const auto& fields();  // sections_input_fields.hpp
  friend bool operator==(const Mouse&, const Mouse&) = default;
};

struct Paste {
  // A blank record would paste several lines without asking; the table's value is `true`.
  bool confirm_multiline = false;
  bool history = false;
  // An upper limit on entries, not bytes. The blank 0 is below the table's minimum of 10.
  uint32_t history_size = 0;
  bool history_on_disk = false;

  static constexpr RecordInfo info{"Paste", UnknownKeys::Skip, {.description = "Pasting."}};

  MARLINTH_SETTINGS_READERS(Paste);
  static const auto& fields();  // sections_input_fields.hpp
  friend bool operator==(const Paste&, const Paste&) = default;
};

struct Clipboard {
  bool write = false;
  // An enum where `write` is a bool, because reading has a third answer: ask each time.
  ClipboardRead read{};

  static constexpr RecordInfo info{
      "Clipboard",
      UnknownKeys::Skip,
      {.description = "What programs may do with the clipboard through OSC 52 (G9): tmux and "
                      "Neovim copy this\nway, also over SSH."}};

  MARLINTH_SETTINGS_READERS(Clipboard);
  static const auto& fields();  // sections_input_fields.hpp
  friend bool operator==(const Clipboard&, const Clipboard&) = default;
};

struct Toasts {
  ToastLevel level{};
  ToastPosition position{};

  static constexpr RecordInfo info{
      "Toasts",
      UnknownKeys::Skip,
      {.description = "Info messages (D99): a short message in a corner of the window about what "
                      "just\nhappened, gone after a moment."}};

  MARLINTH_SETTINGS_READERS(Toasts);
  static const auto& fields();  // sections_input_fields.hpp
  friend bool operator==(const Toasts&, const Toasts&) = default;
};

struct Keyboard {
  OptionAsAlt macos_option_as_alt{};
  bool macos_text_editing = false;

  static constexpr RecordInfo info{"Keyboard", UnknownKeys::Skip, {.description = "The keyboard."}};

  MARLINTH_SETTINGS_READERS(Keyboard);
  // Declared without a body so that code which only reads the members needn't compile the table.
  static const auto& fields();  // sections_input_fields.hpp
  friend bool operator==(const Keyboard&, const Keyboard&) = default;
};

}  // namespace marlinth::config
