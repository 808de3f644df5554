#pragma once
// Key actions and the `keys` section.
//
// The graphical application has 89 actions, each bound to one key combination
// by a binding text ("Ctrl+Shift+C"; "none" or an empty text leaves it
// unbound). `Keys` keeps the texts exactly as written, one per action in the
// fixed order of `KeyAction`; parsing a text is only a check, done when
// settings are read or set. The default bindings below are the whole data of
// the three platforms: macOS binds with Cmd, Linux and Windows mostly with
// Ctrl+Shift, and Windows alone binds `copy_if_selected` and `paste_alt`.
//
// `Keys::fields()` is its descriptor table (see descriptor.hpp): one row per
// action, so readers and writers walk it like any other record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "config/settings/descriptor.hpp"
#include "config/settings/platform.hpp"

namespace marlinth::config {

// X(field name, enumerator, macOS, Linux, Windows), in declaration order.
#define MARLINTH_KEY_ACTIONS(X)                                                                  \
  X(copy, Copy, "Cmd+C", "Ctrl+Shift+C", "Ctrl+Shift+C")                                         \
  X(paste, Paste, "Cmd+V", "Ctrl+Shift+V", "Ctrl+Shift+V")                                       \
  X(copy_if_selected, CopyIfSelected, "none", "none", "Ctrl+C")                                  \
  X(paste_alt, PasteAlt, "none", "none", "Ctrl+V")                                               \
  X(undo_edit, UndoEdit, "Cmd+Z", "Ctrl+Shift+Backspace", "Ctrl+Shift+Backspace")                \
  X(redo_edit, RedoEdit, "Cmd+Shift+Z", "Ctrl+Shift+Y", "Ctrl+Shift+Y")                          \
  X(find, Find, "Cmd+F", "Ctrl+Shift+F", "Ctrl+Shift+F")                                         \
  X(copy_mode, CopyMode, "Cmd+Shift+C", "Ctrl+Shift+X", "Ctrl+Shift+X")                          \
  X(quick_select, QuickSelect, "Cmd+Shift+Space", "Ctrl+Shift+Space", "Ctrl+Shift+Space")        \
  X(instant_replay, InstantReplay, "Cmd+Shift+R", "Ctrl+Shift+R", "Ctrl+Shift+R")                \
  X(command_palette, CommandPalette, "Cmd+Shift+P", "Ctrl+Shift+P", "Ctrl+Shift+P")              \
  X(shortcuts, Shortcuts, "Cmd+Alt+K", "Ctrl+Shift+Alt+K", "Ctrl+Shift+Alt+K")                   \
  X(settings, Settings, "Cmd+,", "Ctrl+Shift+,", "Ctrl+Shift+,")                                 \
  X(new_window, NewWindow, "Cmd+N", "Ctrl+Shift+N", "Ctrl+Shift+N")                              \
  X(workspaces, Workspaces, "Cmd+Ctrl+W", "Ctrl+Shift+Alt+W", "Ctrl+Shift+Alt+W")                \
  X(new_tab, NewTab, "Cmd+T", "Ctrl+Shift+T", "Ctrl+Shift+T")                                    \
  X(close, Close, "Cmd+W", "Ctrl+Shift+W", "Ctrl+Shift+W")                                       \
  X(close_window, CloseWindow, "Cmd+Shift+W", "none", "none")                                    \
  X(quit, Quit, "Cmd+Q", "Ctrl+Shift+Q", "Ctrl+Shift+Q")                                         \
  X(next_tab, NextTab, "Cmd+Shift+]", "Ctrl+Tab", "Ctrl+Tab")                                    \
  X(previous_tab, PreviousTab, "Cmd+Shift+[", "Ctrl+Shift+Tab", "Ctrl+Shift+Tab")                \
  X(tab_1, Tab1, "Cmd+1", "Ctrl+Shift+1", "Ctrl+Shift+1")                                        \
  X(tab_2, Tab2, "Cmd+2", "Ctrl+Shift+2", "Ctrl+Shift+2")                                        \
  X(tab_3, Tab3, "Cmd+3", "Ctrl+Shift+3", "Ctrl+Shift+3")                                        \
  X(tab_4, Tab4, "Cmd+4", "Ctrl+Shift+4", "Ctrl+Shift+4")                                        \
  X(tab_5, Tab5, "Cmd+5", "Ctrl+Shift+5", "Ctrl+Shift+5")                                        \
  X(tab_6, Tab6, "Cmd+6", "Ctrl+Shift+6", "Ctrl+Shift+6")                                        \
  X(tab_7, Tab7, "Cmd+7", "Ctrl+Shift+7", "Ctrl+Shift+7")                                        \
  X(tab_8, Tab8, "Cmd+8", "Ctrl+Shift+8", "Ctrl+Shift+8")                                        \
  X(reopen_tab, ReopenTab, "Cmd+Shift+T", "Ctrl+Shift+Alt+T", "Ctrl+Shift+Alt+T")                \
  X(new_worktree_tab, NewWorktreeTab, "none", "none", "none")                                    \
  X(connect_to_server, ConnectToServer, "Cmd+Shift+K", "Ctrl+Shift+O", "Ctrl+Shift+O")           \
  X(last_tab, LastTab, "Cmd+9", "Ctrl+Shift+9", "Ctrl+Shift+9")                                  \
  X(clear, Clear, "Cmd+K", "Ctrl+Shift+K", "Ctrl+Shift+K")                                       \
  X(split_right, SplitRight, "Cmd+D", "Ctrl+Shift+D", "Ctrl+Shift+D")                            \
  X(split_down, SplitDown, "Cmd+Shift+D", "Ctrl+Shift+E", "Ctrl+Shift+E")                        \
  X(focus_left, FocusLeft, "Cmd+Alt+Left", "Ctrl+Shift+Left", "Ctrl+Shift+Left")                 \
  X(focus_right, FocusRight, "Cmd+Alt+Right", "Ctrl+Shift+Right", "Ctrl+Shift+Right")            \
  X(focus_up, FocusUp, "Cmd+Alt+Up", "Ctrl+Shift+Up", "Ctrl+Shift+Up")                           \
  X(focus_down, FocusDown, "Cmd+Alt+Down", "Ctrl+Shift+Down", "Ctrl+Shift+Down")                 \
  X(resize_left, ResizeLeft, "Cmd+Ctrl+Left", "Ctrl+Shift+Alt+Left", "Ctrl+Shift+Alt+Left")      \
  X(resize_right, ResizeRight, "Cmd+Ctrl+Right", "Ctrl+Shift+Alt+Right", "Ctrl+Shift+Alt+Right") \
  X(resize_up, ResizeUp, "Cmd+Ctrl+Up", "Ctrl+Shift+Alt+Up", "Ctrl+Shift+Alt+Up")                \
  X(resize_down, ResizeDown, "Cmd+Ctrl+Down", "Ctrl+Shift+Alt+Down", "Ctrl+Shift+Alt+Down")      \
  X(zoom_pane, ZoomPane, "Cmd+Shift+Enter", "Ctrl+Shift+Z", "Ctrl+Shift+Z")                      \
  X(go_to_pane, GoToPane, "Cmd+Alt+P", "Ctrl+Shift+Alt+P", "Ctrl+Shift+Alt+P")                   \
  X(broadcast_input, BroadcastInput, "Cmd+Alt+I", "Ctrl+Shift+Alt+I", "Ctrl+Shift+Alt+I")        \
  X(move_pane_forward, MovePaneForward, "none", "none", "none")                                  \
  X(move_pane_back, MovePaneBack, "none", "none", "none")                                        \
  X(rotate_panes, RotatePanes, "none", "none", "none")                                           \
  X(font_bigger, FontBigger, "Cmd+=", "Ctrl+=", "Ctrl+=")                                        \
  X(font_smaller, FontSmaller, "Cmd+-", "Ctrl+-", "Ctrl+-")                                      \
  X(font_reset, FontReset, "Cmd+0", "Ctrl+0", "Ctrl+0")                                          \
  X(scroll_page_up, ScrollPageUp, "Cmd+PageUp", "Shift+PageUp", "Shift+PageUp")                  \
  X(scroll_page_down, ScrollPageDown, "Cmd+PageDown", "Shift+PageDown", "Shift+PageDown")        \
  X(scroll_top, ScrollTop, "Cmd+Home", "Ctrl+Shift+Home", "Ctrl+Shift+Home")                     \
  X(scroll_bottom, ScrollBottom, "Cmd+End", "Ctrl+Shift+End", "Ctrl+Shift+End")                  \
  X(previous_prompt, PreviousPrompt, "Cmd+Up", "Ctrl+Shift+PageUp", "Ctrl+Shift+PageUp")         \
  X(next_prompt, NextPrompt, "Cmd+Down", "Ctrl+Shift+PageDown", "Ctrl+Shift+PageDown")           \
  X(copy_command, CopyCommand, "none", "none", "none")                                           \
  X(copy_output, CopyOutput, "none", "none", "none")                                             \
  X(copy_block, CopyBlock, "none", "none", "none")                                               \
  X(run_again, RunAgain, "none", "none", "none")                                                 \
  X(block_note, BlockNote, "none", "none", "none")                                               \
  X(collapse_output, CollapseOutput, "none", "none", "none")                                     \
  X(notifications, Notifications, "Cmd+Shift+I", "Ctrl+Shift+I", "Ctrl+Shift+I")                 \
  X(jump_to_attention, JumpToAttention, "Cmd+Shift+J", "Ctrl+Shift+J", "Ctrl+Shift+J")           \
  X(agents, Agents, "Cmd+Shift+A", "Ctrl+Shift+A", "Ctrl+Shift+A")                               \
  X(git, Git, "Cmd+Alt+G", "Ctrl+Shift+G", "Ctrl+Shift+G")                                       \
  X(review_changes, ReviewChanges, "none", "none", "none")                                       \
  X(errors, Errors, "Cmd+Shift+M", "Ctrl+Shift+M", "Ctrl+Shift+M")                               \
  X(clipboard, Clipboard, "Cmd+Shift+H", "Ctrl+Shift+H", "Ctrl+Shift+H")                         \
  X(snippets, Snippets, "Cmd+Shift+S", "Ctrl+Shift+S", "Ctrl+Shift+S")                           \
  X(default_size, DefaultSize, "none", "none", "none")                                           \
  X(move_left_half, MoveLeftHalf, "none", "none", "none")                                        \
  X(move_right_half, MoveRightHalf, "none", "none", "none")                                      \
  X(center_window, CenterWindow, "none", "none", "none")                                         \
  X(new_tab_with_1, NewTabWith1, "none", "none", "none")                                         \
  X(new_tab_with_2, NewTabWith2, "none", "none", "none")                                         \
  X(new_tab_with_3, NewTabWith3, "none", "none", "none")                                         \
  X(new_tab_with_4, NewTabWith4, "none", "none", "none")                                         \
  X(new_tab_with_5, NewTabWith5, "none", "none", "none")                                         \
  X(new_tab_with_6, NewTabWith6, "none", "none", "none")                                         \
  X(new_tab_with_7, NewTabWith7, "none", "none", "none")                                         \
  X(new_tab_with_8, NewTabWith8, "none", "none", "none")                                         \
  X(new_tab_with_9, NewTabWith9, "none", "none", "none")                                         \
  X(ai_explain, AiExplain, "none", "none", "none")                                               \
  X(ai_command, AiCommand, "none", "none", "none")                                               \
  X(ai_chat, AiChat, "Cmd+L", "Ctrl+Shift+L", "Ctrl+Shift+L")

enum class KeyAction : uint8_t {
#define MARLINTH_KEY_ACTION_ENUMERATOR(name, enumerator, macos, linux_text, windows) enumerator,
  MARLINTH_KEY_ACTIONS(MARLINTH_KEY_ACTION_ENUMERATOR)
#undef MARLINTH_KEY_ACTION_ENUMERATOR
};

inline constexpr std::size_t kKeyActionCount = static_cast<std::size_t>(KeyAction::AiChat) + 1;

struct Keys;

// One row of the `keys` table: an action, its field name and its defaults.
struct KeyField {
  std::string_view name;
  KeyAction action;
  PerPlatform<std::string_view> defaults;
  Bounds bounds{};
  Presence presence = Presence::Always;
  SchemaNotes schema{};

  const std::string& get(const Keys& keys) const;
  std::string& get(Keys& keys) const;
  std::string default_for(Platform platform) const { return std::string(defaults.on(platform)); }
};

struct Keys {
  std::array<std::string, kKeyActionCount> bindings;

  const std::string& operator[](KeyAction action) const {
    return bindings[static_cast<std::size_t>(action)];
  }
  std::string& operator[](KeyAction action) { return bindings[static_cast<std::size_t>(action)]; }

  // Every action at `platform`'s default binding; a value outside the three
  // platforms gets the Linux set.
  static Keys for_platform(Platform platform);
  // This build's defaults: the Linux set.
  static Keys defaults() { return for_platform(Platform::Linux); }

  static constexpr RecordInfo info{"Keys", UnknownKeys::Skip};

  MARLINTH_SETTINGS_READERS(Keys);
  static std::span<const KeyField, kKeyActionCount> fields();

  friend bool operator==(const Keys&, const Keys&) = default;
};

inline const std::string& KeyField::get(const Keys& keys) const {
  return keys[action];
}
inline std::string& KeyField::get(Keys& keys) const {
  return keys[action];
}

// The field name of an action ("copy", "ai_chat").
std::string_view action_name(KeyAction action);

}  // namespace marlinth::config
