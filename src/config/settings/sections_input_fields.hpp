/*
 * Gives the input and clipboard settings their keys, starting values, limits and user-facing
 * notes, one tuple per record. An entry is built from left to right: `field` joins key, member and
 * starting value, `.range` bounds a number, and `.notes` adds the texts. The tables are const and
 * hold no current settings, since a member pointer yields a value only once it is applied to a
 * record. Keys are spelled out as strings, so renaming a member leaves its key alone, while
 * editing the string changes the key. Settings for macOS stay in the tables on other platforms and
 * are marked in their notes.
 */
#pragma once
// The descriptor tables of the records of sections_input.hpp (see descriptor.hpp).
// They live apart from the records so that only the files that walk a
// table compile it.

#include <tuple>

#include "config/settings/sections_input.hpp"

namespace marlinth::config {

// `wheel_lines` may not go down to 0, at which the wheel would move nothing; at the starting 3,
// two wheel steps move the view six lines. `click_moves_cursor` and `edit_selection` are separate
// switches, both on at the start, and both depend on shell integration, so having them on isn't
// enough for them to work. `right_click` is an enum, as its choices are two behaviours and not on
// and off. `macos_control_click` is the one field here limited to a platform, and that limit is in
// its notes, not in the type or the table.
inline const auto& Mouse::fields() {
  static const auto table = std::tuple{
      field("wheel_lines", &Mouse::wheel_lines, uint8_t{3})
          .range(1, 20)
          .notes({.title = "Wheel scroll lines",
                  .description = "Lines the view moves per step of the mouse wheel.",
                  .category = "Terminal",
                  .group = "Scrolling",
                  .keywords = {"scroll speed", "wheel"},
                  .step = 1}),
      field("click_moves_cursor", &Mouse::click_moves_cursor, true)
          .notes(
              {.title = "Click to move the cursor",
               .description =
                   "A click on the command line you're typing moves the cursor there (with arrow "
                   "keys\nthe shell gets, as if you'd pressed them). Needs shell integration.",
               .category = "Terminal",
               .keywords = {"prompt", "command line", "click", "blocks"}}),
      field("edit_selection", &Mouse::edit_selection, true)
          .notes(
              {.title = "Edit the selection at the prompt",
               .description = "With text selected in the command line you're typing, Backspace "
                              "or Delete deletes\nit and typing or pasting replaces it, as in a "
                              "text editor; the undo key puts it\nback. Done with the keys the "
                              "shell gets anyway. Needs shell integration; turn it\noff if you "
                              "use your shell's vi mode, where letters are commands.",
               .category = "Terminal",
               .keywords = {"prompt", "command line", "selection", "replace", "delete", "undo"}}),
      field("right_click", &Mouse::right_click, RightClick::Menu)
          .notes({.title = "Right-click",
                  .description = "What right-click does in the terminal: opens the menu, or "
                                 "copies when text is\nselected and pastes when it isn't, as in "
                                 "Windows Terminal (Shift+right-click then\nopens the menu). A "
                                 "program that uses the mouse gets the click either way.",
                  .category = "Terminal",
                  .keywords = {"context menu", "copy", "paste", "windows terminal", "mouse"}}),
      field("macos_control_click", &Mouse::macos_control_click, true)
          .notes({.title = "Control-click is a right-click",
                  .description =
                      "Control-click is a right-click, as everywhere on a Mac, for a trackpad or "
                      "mouse with\nno secondary click: it opens the terminal's menu and the new "
                      "tab button's list of\nshells, and reaches a program that uses the mouse "
                      "as a right-click. Off:\nControl-click selects as a click does, and "
                      "reaches such a program as a click with\nControl held.",
                  .category = "Terminal",
                  .keywords = {"context menu", "secondary click", "trackpad", "right-click",
                               "control", "ctrl"},
                  .platforms = {"macos"}}),
  };
  return table;
}

// The history fields build on each other: `history` decides whether anything is kept,
// `history_size` how much, and `history_on_disk` whether it outlasts a run. They are stored
// independently, so `history` can be off while `history_on_disk` is still `true`, and code using
// the second must look at the first. At the starting size of 100, the 101st entry pushes out the
// oldest. The range of 10 to 500 in steps of 10 gives 50 positions. Only the disk switch starts as
// `false`, and only it is marked `.local`. `confirm_multiline` shares the record but isn't in the
// group "Clipboard history".
inline const auto& Paste::fields() {
  static const auto table = std::tuple{
      field("confirm_multiline", &Paste::confirm_multiline, true)
          .notes({.title = "Confirm multi-line paste",
                  .description =
                      "Ask before pasting several lines into a program that hasn't "
                      "turned on bracketed\npaste, where each line may run as a command.",
                  .category = "Terminal",
                  .keywords = {"paste", "warning", "safety"}}),
      field("history", &Paste::history, true)
          .notes({.title = "Clipboard history",
                  .description =
                      "Keep what you copy and paste in Marlinth, to paste it again from "
                      "the Clipboard panel\n(D120): your pastes into panes, what you "
                      "copy from them, and what programs copy.\nNever what looks like a "
                      "secret (keys, tokens, passwords in a URL or a .env line) or\nwhat "
                      "you paste at a password prompt. Kept in memory unless \"Keep "
                      "between runs\" is\non. Off: nothing is kept, and what was goes.",
                  .category = "Terminal",
                  .group = "Clipboard history",
                  .keywords = {"paste", "copy", "history", "clipboard", "earlier", "panel"}}),
      field("history_size", &Paste::history_size, 100U)
          .range(10, 500)
          .notes(
              {.title = "Clipboard history size",
               .description = "How many copies and pastes the history keeps; the oldest go first.",
               .category = "Terminal",
               .group = "Clipboard history",
               .keywords = {"paste", "copy", "history", "clipboard", "entries"},
               .step = 10}),
      field("history_on_disk", &Paste::history_on_disk, false)
          .notes({.title = "Keep between runs",
                  .description = "Keep the clipboard history between runs, in a file in Marlinth's "
                                 "state folder that\nonly you can read. Off: it's in memory only "
                                 "and goes when Marlinth quits, and the\nfile is removed.",
                  .category = "Terminal",
                  .group = "Clipboard history",
                  .keywords = {"paste", "copy", "history", "clipboard", "disk", "save", "persist"},
                  .local = true}),
  };
  return table;
}

// The two directions start differently: programs may write at once, but reading starts at `Ask`,
// since it hands what the user copied to the program, which may be on another computer. Keep the
// fields apart when changing either; allowing writes says nothing about reads. The 1 MiB limit
// appears here only as text, with no `.range` behind it, so changing the sentence doesn't change
// the limit.
inline const auto& Clipboard::fields() {
  static const auto table = std::tuple{
      field("write", &Clipboard::write, true)
          .notes({.title = "Programs can copy",
                  .description = "Programs may put text on the clipboard (tmux's `set-clipboard`, "
                                 "Neovim, also over\nSSH), up to 1 MiB at a time.",
                  .category = "Terminal",
                  .keywords = {"osc 52", "clipboard", "tmux", "neovim", "ssh", "copy"}}),
      field("read", &Clipboard::read, ClipboardRead::Ask)
          .notes({.title = "Programs can read the clipboard",
                  .description = "When a program asks for the clipboard's text: ask each time, "
                                 "allow, or deny. A\nprogram on another computer over SSH can "
                                 "ask too, and would get what you copied.",
                  .category = "Terminal",
                  .keywords = {"osc 52", "clipboard", "paste", "privacy", "ssh"}}),
  };
  return table;
}

// `level` starts at `Off`, so `position` has no visible effect until a level is chosen, yet it
// keeps its value meanwhile. The levels are cumulative in the description: medium adds
// confirmations to what minimal shows, and detailed adds what to do next. A message such as
// "Copied 3 lines" therefore belongs to medium and detailed but not to minimal, and a new message
// has to be placed by the same rule.
inline const auto& Toasts::fields() {
  static const auto table = std::tuple{
      field("level", &Toasts::level, ToastLevel::Off)
          .notes(
              {.title = "Info messages",
               .description =
                   "How much they say: off; minimal, only what you couldn't see otherwise (a "
                   "program\nreading or setting the clipboard, a key that did nothing); medium, "
                   "confirmations too\n(\"Copied 3 lines\"); detailed, and what to do next.",
               .category = "Appearance",
               .keywords = {"toast", "hud", "feedback", "copied", "hints", "messages", "overlay"}}),
      field("position", &Toasts::position, ToastPosition::BottomRight)
          .notes({.title = "Info messages' corner",
                  .description = "The window's corner they show in.",
                  .category = "Appearance",
                  .keywords = {"toast", "position", "corner"}}),
  };
  return table;
}

// The two fields meet at the Option key. With `OptionAsAlt::None`, the start, Option+Left at a
// shell's prompt moves by a word through `macos_text_editing`; once that Option key acts as Alt,
// the key is passed on as it is, even with text editing still `true`. Code that handles Option
// must therefore look at `macos_option_as_alt` first. Both carry "macos" in their notes, but
// elsewhere the table has the same two entries, so code that walks it must check the platforms
// itself where they matter.
inline const auto& Keyboard::fields() {
  static const auto table = std::tuple{
      field("macos_option_as_alt", &Keyboard::macos_option_as_alt, OptionAsAlt::None)
          .notes({.title = "Option as Alt",
                  .description = "Which Option keys act as Alt (Meta), for shells and editors. "
                                 "The others type\ncharacters, as on the rest of macOS.",
                  .category = "Keys",
                  .keywords = {"meta", "alt", "option", "emacs"},
                  .platforms = {"macos"}}),
      field("macos_text_editing", &Keyboard::macos_text_editing, true)
          .notes({.title = "Text editing keys at the prompt",
                  .description =
                      "At a shell's prompt (with shell integration), Option+Left/Right move by "
                      "word,\nCmd+Left/Right go to the start and end of what's typed, and "
                      "Cmd+Backspace deletes to\nits start, as in a text field; done with the "
                      "arrow and Backspace keys the shell gets\nanyway, so every shell behaves "
                      "the same. In programs like Vim and tmux, and an\nOption key that acts as "
                      "Alt, the keys stay as they are (D75).",
                  .category = "Keys",
                  .keywords = {"word", "option", "cmd", "natural text editing", "prompt",
                               "command line"},
                  .platforms = {"macos"}}),
  };
  // Building the table once matters for more than speed: the notes hold lists of keywords, and
  // references to them stay valid because the table isn't rebuilt or changed.
  return table;
}

}  // namespace marlinth::config
