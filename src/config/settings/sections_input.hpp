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
  uint8_t wheel_lines = 0;
  bool click_moves_cursor = false;
  bool edit_selection = false;
  RightClick right_click{};
  bool macos_control_click = false;

  static constexpr RecordInfo info{"Mouse", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Mouse);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("wheel_lines", &Mouse::wheel_lines, uint8_t{3}).range(1, 20),
        field("click_moves_cursor", &Mouse::click_moves_cursor, true),
        field("edit_selection", &Mouse::edit_selection, true),
        field("right_click", &Mouse::right_click, RightClick::Menu),
        field("macos_control_click", &Mouse::macos_control_click, true),
    };
    return table;
  }
  friend bool operator==(const Mouse&, const Mouse&) = default;
};

struct Paste {
  bool confirm_multiline = false;
  bool history = false;
  uint32_t history_size = 0;
  bool history_on_disk = false;

  static constexpr RecordInfo info{"Paste", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Paste);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("confirm_multiline", &Paste::confirm_multiline, true),
        field("history", &Paste::history, true),
        field("history_size", &Paste::history_size, 100U).range(10, 500),
        field("history_on_disk", &Paste::history_on_disk, false),
    };
    return table;
  }
  friend bool operator==(const Paste&, const Paste&) = default;
};

struct Clipboard {
  bool write = false;
  ClipboardRead read{};

  static constexpr RecordInfo info{"Clipboard", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Clipboard);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("write", &Clipboard::write, true),
        field("read", &Clipboard::read, ClipboardRead::Ask),
    };
    return table;
  }
  friend bool operator==(const Clipboard&, const Clipboard&) = default;
};

struct Toasts {
  ToastLevel level{};
  ToastPosition position{};

  static constexpr RecordInfo info{"Toasts", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Toasts);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("level", &Toasts::level, ToastLevel::Off),
        field("position", &Toasts::position, ToastPosition::BottomRight),
    };
    return table;
  }
  friend bool operator==(const Toasts&, const Toasts&) = default;
};

struct Keyboard {
  OptionAsAlt macos_option_as_alt{};
  bool macos_text_editing = false;

  static constexpr RecordInfo info{"Keyboard", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Keyboard);
  static const auto& fields() {
    static const auto table = std::tuple{
        field("macos_option_as_alt", &Keyboard::macos_option_as_alt, OptionAsAlt::None),
        field("macos_text_editing", &Keyboard::macos_text_editing, true),
    };
    return table;
  }
  friend bool operator==(const Keyboard&, const Keyboard&) = default;
};

}  // namespace marlinth::config
