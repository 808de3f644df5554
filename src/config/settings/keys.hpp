/*
 * Turns one macro list into things that have to agree: the KeyAction enumerators, their count and,
 * in keys.cpp, the rows of the descriptor table. An action's position in the list is the index
 * both of its text in Keys::bindings and of its row in Keys::fields(). Generic code goes from a
 * row to its text through KeyField::get, which hands the row's action to Keys::operator[]; code
 * that knows the action calls operator[] directly. Defaults go from a row's platform texts into a
 * new Keys. The rows are constant and shared, and only a Keys holds text that changes.
 */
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

// X(field name, enumerator, macOS, Linux, Windows, {schema notes}), in declaration
// order. Every action is also shown as a binding in the category "Keys" (keys.cpp).
#define MARLINTH_KEY_ACTIONS(X)                                                                    \
  X(copy, Copy, "Cmd+C", "Ctrl+Shift+C", "Ctrl+Shift+C",                                           \
    {.title = "Copy", .description = "Copy the selection.", .group = "Copy and paste"})            \
  X(paste, Paste, "Cmd+V", "Ctrl+Shift+V", "Ctrl+Shift+V",                                         \
    {.title = "Paste", .description = "Paste.", .group = "Copy and paste"})                        \
  X(copy_if_selected, CopyIfSelected, "none", "none", "Ctrl+C",                                    \
    {.title = "Copy if selected",                                                                  \
     .description = "Copy the selection when there is one, and let it go; with nothing selected "  \
                    "the key\ngoes to the program, so Ctrl+C still interrupts. Ctrl+C on "         \
                    "Windows, as in Windows\nTerminal (D74).",                                     \
     .group = "Copy and paste",                                                                    \
     .keywords = {"clipboard", "ctrl+c", "windows terminal"}})                                     \
  X(paste_alt, PasteAlt, "none", "none", "Ctrl+V",                                                 \
    {.title = "Paste, second key",                                                                 \
     .description = "A second key for Paste: Ctrl+V on Windows, as in Windows Terminal; Vim's "    \
                    "visual\nblock is then Ctrl+Q (D74).",                                         \
     .group = "Copy and paste",                                                                    \
     .keywords = {"clipboard", "ctrl+v", "windows terminal"}})                                     \
  X(undo_edit, UndoEdit, "Cmd+Z", "Ctrl+Shift+Backspace", "Ctrl+Shift+Backspace",                  \
    {.title = "Undo at the prompt",                                                                \
     .description =                                                                                \
         "Undo at the prompt: the last edit of a selection in the command line being typed\n(the " \
         "line and the cursor go back as they were; `mouse.edit_selection`), else the\nshell's "   \
         "own undo (Ctrl+_, or Ctrl+Z in fish, Nushell and PowerShell on Windows).",               \
     .group = "Copy and paste",                                                                    \
     .keywords = {"undo", "selection", "command line"}})                                           \
  X(redo_edit, RedoEdit, "Cmd+Shift+Z", "Ctrl+Shift+Y", "Ctrl+Shift+Y",                            \
    {.title = "Redo at the prompt",                                                                \
     .description = "Redo the edit of a selection at the prompt that was just undone.",            \
     .group = "Copy and paste",                                                                    \
     .keywords = {"redo", "selection", "command line"}})                                           \
  X(find, Find, "Cmd+F", "Ctrl+Shift+F", "Ctrl+Shift+F",                                           \
    {.title = "Find",                                                                              \
     .description = "Search the scrollback.",                                                      \
     .group = "Find and scroll",                                                                   \
     .keywords = {"search"}})                                                                      \
  X(copy_mode, CopyMode, "Cmd+Shift+C", "Ctrl+Shift+X", "Ctrl+Shift+X",                            \
    {.title = "Copy mode",                                                                         \
     .description = "Select and copy with the keyboard.",                                          \
     .group = "Copy and paste",                                                                    \
     .keywords = {"vi", "select"}})                                                                \
  X(quick_select, QuickSelect, "Cmd+Shift+Space", "Ctrl+Shift+Space", "Ctrl+Shift+Space",          \
    {.title = "Quick select",                                                                      \
     .description = "Label every URL, path, hash, address and number on screen; typing a label "   \
                    "copies\nit, with Shift opens it.",                                            \
     .group = "Copy and paste",                                                                    \
     .keywords = {"hints", "copy", "url", "path", "hash"}})                                        \
  X(instant_replay, InstantReplay, "Cmd+Shift+R", "Ctrl+Shift+R", "Ctrl+Shift+R",                  \
    {.title = "Instant Replay",                                                                    \
     .description = "Go back through the pane's earlier screens (Instant Replay).",                \
     .group = "Find and scroll",                                                                   \
     .keywords = {"replay", "rewind", "history", "time"}})                                         \
  X(command_palette, CommandPalette, "Cmd+Shift+P", "Ctrl+Shift+P", "Ctrl+Shift+P",                \
    {.title = "Command palette",                                                                   \
     .description = "Show every action and setting, to run or open by typing part of its name.",   \
     .group = "App and windows",                                                                   \
     .keywords = {"actions", "commands"}})                                                         \
  X(shortcuts, Shortcuts, "Cmd+Alt+K", "Ctrl+Shift+Alt+K", "Ctrl+Shift+Alt+K",                     \
    {.title = "Keyboard shortcuts",                                                                \
     .description = "Show every action that has a key, with its key, to look one up or run it "    \
                    "(the palette\nwith only those).",                                             \
     .group = "App and windows",                                                                   \
     .keywords = {"help", "cheat sheet", "keys", "list"}})                                         \
  X(settings, Settings, "Cmd+,", "Ctrl+Shift+,", "Ctrl+Shift+,",                                   \
    {.title = "Settings",                                                                          \
     .description = "Open the settings.",                                                          \
     .group = "App and windows",                                                                   \
     .keywords = {"preferences"}})                                                                 \
  X(new_window, NewWindow, "Cmd+N", "Ctrl+Shift+N", "Ctrl+Shift+N",                                \
    {.title = "New window", .description = "Open a new window.", .group = "App and windows"})      \
  X(workspaces, Workspaces, "Cmd+Ctrl+W", "Ctrl+Shift+Alt+W", "Ctrl+Shift+Alt+W",                  \
    {.title = "Workspaces",                                                                        \
     .description = "Switch workspace: the workspaces open and kept, to show one, start one or "   \
                    "make a new\none (D144).",                                                     \
     .group = "App and windows",                                                                   \
     .keywords = {"workspace", "project", "switch", "layout", "session"}})                         \
  X(new_tab, NewTab, "Cmd+T", "Ctrl+Shift+T", "Ctrl+Shift+T",                                      \
    {.title = "New tab", .description = "Open a new tab.", .group = "Tabs"})                       \
  X(close, Close, "Cmd+W", "Ctrl+Shift+W", "Ctrl+Shift+W",                                         \
    {.title = "Close",                                                                             \
     .description = "Close the focused pane; the tab when it's the last pane, the window when "    \
                    "it's the\nlast tab.",                                                         \
     .group = "Tabs",                                                                              \
     .keywords = {"pane", "tab"}})                                                                 \
  X(close_window, CloseWindow, "Cmd+Shift+W", "none", "none",                                      \
    {.title = "Close window",                                                                      \
     .description = "Close the window with all its tabs.",                                         \
     .group = "App and windows"})                                                                  \
  X(quit, Quit, "Cmd+Q", "Ctrl+Shift+Q", "Ctrl+Shift+Q",                                           \
    {.title = "Quit",                                                                              \
     .description = "Quit Marlinth.",                                                              \
     .group = "App and windows",                                                                   \
     .keywords = {"exit"}})                                                                        \
  X(next_tab, NextTab, "Cmd+Shift+]", "Ctrl+Tab", "Ctrl+Tab",                                      \
    {.title = "Next tab", .description = "Show the next tab.", .group = "Tabs"})                   \
  X(previous_tab, PreviousTab, "Cmd+Shift+[", "Ctrl+Shift+Tab", "Ctrl+Shift+Tab",                  \
    {.title = "Previous tab", .description = "Show the previous tab.", .group = "Tabs"})           \
  X(tab_1, Tab1, "Cmd+1", "Ctrl+Shift+1", "Ctrl+Shift+1",                                          \
    {.title = "Go to tab 1",                                                                       \
     .description = "Show tab 1.",                                                                 \
     .group = "Tabs",                                                                              \
     .keywords = {"switch", "select", "1"}})                                                       \
  X(tab_2, Tab2, "Cmd+2", "Ctrl+Shift+2", "Ctrl+Shift+2",                                          \
    {.title = "Go to tab 2",                                                                       \
     .description = "Show tab 2.",                                                                 \
     .group = "Tabs",                                                                              \
     .keywords = {"switch", "select", "2"}})                                                       \
  X(tab_3, Tab3, "Cmd+3", "Ctrl+Shift+3", "Ctrl+Shift+3",                                          \
    {.title = "Go to tab 3",                                                                       \
     .description = "Show tab 3.",                                                                 \
     .group = "Tabs",                                                                              \
     .keywords = {"switch", "select", "3"}})                                                       \
  X(tab_4, Tab4, "Cmd+4", "Ctrl+Shift+4", "Ctrl+Shift+4",                                          \
    {.title = "Go to tab 4",                                                                       \
     .description = "Show tab 4.",                                                                 \
     .group = "Tabs",                                                                              \
     .keywords = {"switch", "select", "4"}})                                                       \
  X(tab_5, Tab5, "Cmd+5", "Ctrl+Shift+5", "Ctrl+Shift+5",                                          \
    {.title = "Go to tab 5",                                                                       \
     .description = "Show tab 5.",                                                                 \
     .group = "Tabs",                                                                              \
     .keywords = {"switch", "select", "5"}})                                                       \
  X(tab_6, Tab6, "Cmd+6", "Ctrl+Shift+6", "Ctrl+Shift+6",                                          \
    {.title = "Go to tab 6",                                                                       \
     .description = "Show tab 6.",                                                                 \
     .group = "Tabs",                                                                              \
     .keywords = {"switch", "select", "6"}})                                                       \
  X(tab_7, Tab7, "Cmd+7", "Ctrl+Shift+7", "Ctrl+Shift+7",                                          \
    {.title = "Go to tab 7",                                                                       \
     .description = "Show tab 7.",                                                                 \
     .group = "Tabs",                                                                              \
     .keywords = {"switch", "select", "7"}})                                                       \
  X(tab_8, Tab8, "Cmd+8", "Ctrl+Shift+8", "Ctrl+Shift+8",                                          \
    {.title = "Go to tab 8",                                                                       \
     .description = "Show tab 8.",                                                                 \
     .group = "Tabs",                                                                              \
     .keywords = {"switch", "select", "8"}})                                                       \
  X(reopen_tab, ReopenTab, "Cmd+Shift+T", "Ctrl+Shift+Alt+T", "Ctrl+Shift+Alt+T",                  \
    {.title = "Reopen closed tab",                                                                 \
     .description =                                                                                \
         "Bring back the tab, pane or window closed last, while it can "                           \
         "be\n(`tabs.reopen_seconds`). Closing something where a program runs says this key.",     \
     .group = "Tabs",                                                                              \
     .keywords = {"undo", "close", "restore"}})                                                    \
  X(new_worktree_tab, NewWorktreeTab, "none", "none", "none",                                      \
    {.title = "New tab in a worktree",                                                             \
     .description = "Open a tab in a new git worktree beside the focused pane's repository, on a " \
                    "branch\nof its own: one for each coding agent.",                              \
     .group = "Tabs",                                                                              \
     .keywords = {"git", "branch", "agent", "worktree"}})                                          \
  X(connect_to_server, ConnectToServer, "Cmd+Shift+K", "Ctrl+Shift+O", "Ctrl+Shift+O",             \
    {.title = "Connect to a server",                                                               \
     .description = "Open the Connect card: a new tab on another computer, or a session running "  \
                    "there to\ncontinue, over your own `ssh` (D135).",                             \
     .group = "Tabs",                                                                              \
     .keywords = {"ssh", "remote", "server", "host", "connect", "session"}})                       \
  X(last_tab, LastTab, "Cmd+9", "Ctrl+Shift+9", "Ctrl+Shift+9",                                    \
    {.title = "Go to last tab",                                                                    \
     .description = "Show the last tab, however many there are.",                                  \
     .group = "Tabs",                                                                              \
     .keywords = {"switch", "select", "9"}})                                                       \
  X(clear, Clear, "Cmd+K", "Ctrl+Shift+K", "Ctrl+Shift+K",                                         \
    {.title = "Clear screen and history",                                                          \
     .description = "Clear the history and the screen above the prompt you're typing at, which "   \
                    "moves to\nthe top with what's typed; nothing is sent to the program. "        \
                    "Full-screen programs\n(Vim, htop) keep their screen.",                        \
     .group = "Find and scroll",                                                                   \
     .keywords = {"clear", "scrollback", "reset", "cls"}})                                         \
  X(split_right, SplitRight, "Cmd+D", "Ctrl+Shift+D", "Ctrl+Shift+D",                              \
    {.title = "Split right",                                                                       \
     .description = "Split the focused pane, with the new one on the right.",                      \
     .group = "Panes",                                                                             \
     .keywords = {"pane", "vertical"}})                                                            \
  X(split_down, SplitDown, "Cmd+Shift+D", "Ctrl+Shift+E", "Ctrl+Shift+E",                          \
    {.title = "Split down",                                                                        \
     .description = "Split the focused pane, with the new one below.",                             \
     .group = "Panes",                                                                             \
     .keywords = {"pane", "horizontal"}})                                                          \
  X(focus_left, FocusLeft, "Cmd+Alt+Left", "Ctrl+Shift+Left", "Ctrl+Shift+Left",                   \
    {.title = "Focus pane left",                                                                   \
     .description = "Focus the pane on the left.",                                                 \
     .group = "Panes",                                                                             \
     .keywords = {"split"}})                                                                       \
  X(focus_right, FocusRight, "Cmd+Alt+Right", "Ctrl+Shift+Right", "Ctrl+Shift+Right",              \
    {.title = "Focus pane right",                                                                  \
     .description = "Focus the pane on the right.",                                                \
     .group = "Panes",                                                                             \
     .keywords = {"split"}})                                                                       \
  X(focus_up, FocusUp, "Cmd+Alt+Up", "Ctrl+Shift+Up", "Ctrl+Shift+Up",                             \
    {.title = "Focus pane up",                                                                     \
     .description = "Focus the pane above.",                                                       \
     .group = "Panes",                                                                             \
     .keywords = {"split"}})                                                                       \
  X(focus_down, FocusDown, "Cmd+Alt+Down", "Ctrl+Shift+Down", "Ctrl+Shift+Down",                   \
    {.title = "Focus pane down",                                                                   \
     .description = "Focus the pane below.",                                                       \
     .group = "Panes",                                                                             \
     .keywords = {"split"}})                                                                       \
  X(resize_left, ResizeLeft, "Cmd+Ctrl+Left", "Ctrl+Shift+Alt+Left", "Ctrl+Shift+Alt+Left",        \
    {.title = "Resize pane left",                                                                  \
     .description = "Move the focused pane's divider left.",                                       \
     .group = "Panes",                                                                             \
     .keywords = {"split", "divider"}})                                                            \
  X(resize_right, ResizeRight, "Cmd+Ctrl+Right", "Ctrl+Shift+Alt+Right", "Ctrl+Shift+Alt+Right",   \
    {.title = "Resize pane right",                                                                 \
     .description = "Move the focused pane's divider right.",                                      \
     .group = "Panes",                                                                             \
     .keywords = {"split", "divider"}})                                                            \
  X(resize_up, ResizeUp, "Cmd+Ctrl+Up", "Ctrl+Shift+Alt+Up", "Ctrl+Shift+Alt+Up",                  \
    {.title = "Resize pane up",                                                                    \
     .description = "Move the focused pane's divider up.",                                         \
     .group = "Panes",                                                                             \
     .keywords = {"split", "divider"}})                                                            \
  X(resize_down, ResizeDown, "Cmd+Ctrl+Down", "Ctrl+Shift+Alt+Down", "Ctrl+Shift+Alt+Down",        \
    {.title = "Resize pane down",                                                                  \
     .description = "Move the focused pane's divider down.",                                       \
     .group = "Panes",                                                                             \
     .keywords = {"split", "divider"}})                                                            \
  X(zoom_pane, ZoomPane, "Cmd+Shift+Enter", "Ctrl+Shift+Z", "Ctrl+Shift+Z",                        \
    {.title = "Zoom pane",                                                                         \
     .description = "Let the focused pane fill its tab, or put it back.",                          \
     .group = "Panes",                                                                             \
     .keywords = {"maximize", "split"}})                                                           \
  X(go_to_pane, GoToPane, "Cmd+Alt+P", "Ctrl+Shift+Alt+P", "Ctrl+Shift+Alt+P",                     \
    {.title = "Go to pane by letter",                                                              \
     .description = "Put a letter on each pane of the tab: typing one goes to that pane, with "    \
                    "Shift the\nfocused pane trades places with it; Escape leaves.",               \
     .group = "Panes",                                                                             \
     .keywords = {"jump", "select", "label", "hint", "swap", "split"}})                            \
  X(broadcast_input, BroadcastInput, "Cmd+Alt+I", "Ctrl+Shift+Alt+I", "Ctrl+Shift+Alt+I",          \
    {.title = "Broadcast input",                                                                   \
     .description = "Send what's typed and pasted in the tab to every pane of it, or only to the " \
                    "focused\none again: one command on several computers at once.",               \
     .group = "Panes",                                                                             \
     .keywords = {"broadcast", "synchronize", "sync", "all panes", "same", "multiple"}})           \
  X(move_pane_forward, MovePaneForward, "none", "none", "none",                                    \
    {.title = "Move pane forward",                                                                 \
     .description = "Move the focused pane one place on (it trades places with the next pane in "  \
                    "reading\norder); the keyboard stays with it.",                                \
     .group = "Panes",                                                                             \
     .keywords = {"swap", "split", "reorder"}})                                                    \
  X(move_pane_back, MovePaneBack, "none", "none", "none",                                          \
    {.title = "Move pane back",                                                                    \
     .description =                                                                                \
         "Move the focused pane one place back (it trades places with the pane before it).",       \
     .group = "Panes",                                                                             \
     .keywords = {"swap", "split", "reorder"}})                                                    \
  X(rotate_panes, RotatePanes, "none", "none", "none",                                             \
    {.title = "Rotate panes",                                                                      \
     .description = "Move every pane of the tab one place on in reading order, the last to the "   \
                    "first\nplace; the splits keep their sizes.",                                  \
     .group = "Panes",                                                                             \
     .keywords = {"swap", "split", "reorder", "cycle"}})                                           \
  X(font_bigger, FontBigger, "Cmd+=", "Ctrl+=", "Ctrl+=",                                          \
    {.title = "Bigger text",                                                                       \
     .description = "Make this window's text a point bigger, until its actual size again "         \
                    "(`font.size`\nisn't changed). With `=`, the plus key works too, for layouts " \
                    "that have one.",                                                              \
     .group = "App and windows",                                                                   \
     .keywords = {"font size", "zoom in", "larger"}})                                              \
  X(font_smaller, FontSmaller, "Cmd+-", "Ctrl+-", "Ctrl+-",                                        \
    {.title = "Smaller text",                                                                      \
     .description = "Make this window's text a point smaller.",                                    \
     .group = "App and windows",                                                                   \
     .keywords = {"font size", "zoom out"}})                                                       \
  X(font_reset, FontReset, "Cmd+0", "Ctrl+0", "Ctrl+0",                                            \
    {.title = "Actual text size",                                                                  \
     .description = "This window's text back to `font.size`.",                                     \
     .group = "App and windows",                                                                   \
     .keywords = {"font size", "reset zoom", "default"}})                                          \
  X(scroll_page_up, ScrollPageUp, "Cmd+PageUp", "Shift+PageUp", "Shift+PageUp",                    \
    {.title = "Scroll up a page", .description = "Scroll up a page.", .group = "Find and scroll"}) \
  X(scroll_page_down, ScrollPageDown, "Cmd+PageDown", "Shift+PageDown", "Shift+PageDown",          \
    {.title = "Scroll down a page",                                                                \
     .description = "Scroll down a page.",                                                         \
     .group = "Find and scroll"})                                                                  \
  X(scroll_top, ScrollTop, "Cmd+Home", "Ctrl+Shift+Home", "Ctrl+Shift+Home",                       \
    {.title = "Scroll to the top",                                                                 \
     .description = "Scroll to the top of the history.",                                           \
     .group = "Find and scroll"})                                                                  \
  X(scroll_bottom, ScrollBottom, "Cmd+End", "Ctrl+Shift+End", "Ctrl+Shift+End",                    \
    {.title = "Scroll to the bottom",                                                              \
     .description = "Scroll back to the bottom.",                                                  \
     .group = "Find and scroll"})                                                                  \
  X(previous_prompt, PreviousPrompt, "Cmd+Up", "Ctrl+Shift+PageUp", "Ctrl+Shift+PageUp",           \
    {.title = "Previous prompt",                                                                   \
     .description = "Scroll to the previous command's prompt and select its block.",               \
     .group = "Commands",                                                                          \
     .keywords = {"blocks", "jump", "mark", "command"}})                                           \
  X(next_prompt, NextPrompt, "Cmd+Down", "Ctrl+Shift+PageDown", "Ctrl+Shift+PageDown",             \
    {.title = "Next prompt",                                                                       \
     .description = "Scroll to the next command's prompt and select its block.",                   \
     .group = "Commands",                                                                          \
     .keywords = {"blocks", "jump", "mark", "command"}})                                           \
  X(copy_command, CopyCommand, "none", "none", "none",                                             \
    {.title = "Copy command",                                                                      \
     .description = "Copy the selected block's command (the last one if none is selected).",       \
     .group = "Commands",                                                                          \
     .keywords = {"blocks", "clipboard"}})                                                         \
  X(copy_output, CopyOutput, "none", "none", "none",                                               \
    {.title = "Copy output",                                                                       \
     .description = "Copy the selected block's output (the last one's if none is selected).",      \
     .group = "Commands",                                                                          \
     .keywords = {"blocks", "clipboard"}})                                                         \
  X(copy_block, CopyBlock, "none", "none", "none",                                                 \
    {.title = "Copy command and output",                                                           \
     .description = "Copy the selected block's command and output together, to share: as "         \
                    "Markdown (a\n`console` code block) and as HTML with the output's colors.",    \
     .group = "Commands",                                                                          \
     .keywords = {"blocks", "clipboard", "share", "markdown", "issue", "export"}})                 \
  X(run_again, RunAgain, "none", "none", "none",                                                   \
    {.title = "Run again",                                                                         \
     .description = "Run the selected block's command again (the last one if none is selected), "  \
                    "at the\nshell's prompt.",                                                     \
     .group = "Commands",                                                                          \
     .keywords = {"blocks", "rerun", "repeat"}})                                                   \
  X(block_note, BlockNote, "none", "none", "none",                                                 \
    {.title = "Note on a command",                                                                 \
     .description = "Write a note on the selected block (the last one if none is selected), or "   \
                    "edit\nits note.",                                                             \
     .group = "Commands",                                                                          \
     .keywords = {"blocks", "annotation", "comment", "bookmark"}})                                 \
  X(collapse_output, CollapseOutput, "none", "none", "none",                                       \
    {.title = "Collapse or expand output",                                                         \
     .description = "Collapse the selected block's output to one line (the last command's if "     \
                    "none is\nselected), or expand it.",                                           \
     .group = "Commands",                                                                          \
     .keywords = {"blocks", "fold", "hide", "output"}})                                            \
  X(notifications, Notifications, "Cmd+Shift+I", "Ctrl+Shift+I", "Ctrl+Shift+I",                   \
    {.title = "Notifications",                                                                     \
     .description = "Show the notifications from every pane, newest first (D46).",                 \
     .group = "Attention",                                                                         \
     .keywords = {"attention", "alerts", "inbox", "agents"}})                                      \
  X(jump_to_attention, JumpToAttention, "Cmd+Shift+J", "Ctrl+Shift+J", "Ctrl+Shift+J",             \
    {.title = "Jump to latest unread",                                                             \
     .description =                                                                                \
         "Go to the pane that most recently asked for attention and hasn't been looked at.",       \
     .group = "Attention",                                                                         \
     .keywords = {"attention", "notification", "agents", "bell"}})                                 \
  X(agents, Agents, "Cmd+Shift+A", "Ctrl+Shift+A", "Ctrl+Shift+A",                                 \
    {.title = "Agents",                                                                            \
     .description =                                                                                \
         "Show or hide the Agents panel: every agent that says what it's doing, from "             \
         "every\nwindow, the ones that need you first, with their subagents and tasks (D115).",    \
     .group = "Attention",                                                                         \
     .keywords = {"agents", "claude", "codex", "status", "subagents", "panel"}})                   \
  X(git, Git, "Cmd+Alt+G", "Ctrl+Shift+G", "Ctrl+Shift+G",                                         \
    {.title = "Git",                                                                               \
     .description = "Show or hide the Git panel: the focused pane's repository, its branch and "   \
                    "changed\nfiles, each file's diff a click away (D116).",                       \
     .group = "Attention",                                                                         \
     .keywords = {"git", "diff", "changes", "review", "status", "panel"}})                         \
  X(review_changes, ReviewChanges, "none", "none", "none",                                         \
    {.title = "Review changes",                                                                    \
     .description =                                                                                \
         "Review the focused pane's repository's changes with a coding agent, in a pane "          \
         "beside\nit; its findings can be pasted back to the agent at work (D151).",               \
     .group = "Attention",                                                                         \
     .keywords = {"git", "review", "agent", "code review", "diff"}})                               \
  X(errors, Errors, "Cmd+Shift+M", "Ctrl+Shift+M", "Ctrl+Shift+M",                                 \
    {.title = "Errors",                                                                            \
     .description = "Show or hide the Errors panel: the errors and warnings commands printed "     \
                    "about\nfiles, from every pane, each a click from its file and line (D118).",  \
     .group = "Attention",                                                                         \
     .keywords = {"errors", "problems", "warnings", "build", "compiler", "panel"}})                \
  X(clipboard, Clipboard, "Cmd+Shift+H", "Ctrl+Shift+H", "Ctrl+Shift+H",                           \
    {.title = "Clipboard history",                                                                 \
     .description = "Show or hide the Clipboard panel: what you copied and pasted lately, to "     \
                    "search and\npaste again (D120).",                                             \
     .group = "Attention",                                                                         \
     .keywords = {"paste", "copy", "history", "clipboard", "panel"}})                              \
  X(snippets, Snippets, "Cmd+Shift+S", "Ctrl+Shift+S", "Ctrl+Shift+S",                             \
    {.title = "Snippets",                                                                          \
     .description = "Show or hide the Snippets panel: commands you keep, to type again (D139).",   \
     .group = "Attention",                                                                         \
     .keywords = {"snippet", "saved command", "workflow", "panel"}})                               \
  X(default_size, DefaultSize, "none", "none", "none",                                             \
    {.title = "Return to default size",                                                            \
     .description = "Give the window the size a new window gets (D48).",                           \
     .group = "App and windows",                                                                   \
     .keywords = {"window", "resize", "reset"}})                                                   \
  X(move_left_half, MoveLeftHalf, "none", "none", "none",                                          \
    {.title = "Move to left half",                                                                 \
     .description = "Move the window to the left half of its screen.",                             \
     .group = "App and windows",                                                                   \
     .keywords = {"window", "tile", "snap"}})                                                      \
  X(move_right_half, MoveRightHalf, "none", "none", "none",                                        \
    {.title = "Move to right half",                                                                \
     .description = "Move the window to the right half of its screen.",                            \
     .group = "App and windows",                                                                   \
     .keywords = {"window", "tile", "snap"}})                                                      \
  X(center_window, CenterWindow, "none", "none", "none",                                           \
    {.title = "Center window",                                                                     \
     .description = "Move the window to the middle of its screen.",                                \
     .group = "App and windows",                                                                   \
     .keywords = {"window", "middle", "place"}})                                                   \
  X(new_tab_with_1, NewTabWith1, "none", "none", "none",                                           \
    {.title = "New tab with shell 1",                                                              \
     .description = "Open a new tab with the first shell in the list of shells (D49).",            \
     .group = "Tabs",                                                                              \
     .keywords = {"shell", "new tab", "profile", "1"}})                                            \
  X(new_tab_with_2, NewTabWith2, "none", "none", "none",                                           \
    {.title = "New tab with shell 2",                                                              \
     .description = "Open a new tab with the second shell in the list of shells (D49).",           \
     .group = "Tabs",                                                                              \
     .keywords = {"shell", "new tab", "profile", "2"}})                                            \
  X(new_tab_with_3, NewTabWith3, "none", "none", "none",                                           \
    {.title = "New tab with shell 3",                                                              \
     .description = "Open a new tab with the third shell in the list of shells (D49).",            \
     .group = "Tabs",                                                                              \
     .keywords = {"shell", "new tab", "profile", "3"}})                                            \
  X(new_tab_with_4, NewTabWith4, "none", "none", "none",                                           \
    {.title = "New tab with shell 4",                                                              \
     .description = "Open a new tab with the fourth shell in the list of shells (D49).",           \
     .group = "Tabs",                                                                              \
     .keywords = {"shell", "new tab", "profile", "4"}})                                            \
  X(new_tab_with_5, NewTabWith5, "none", "none", "none",                                           \
    {.title = "New tab with shell 5",                                                              \
     .description = "Open a new tab with the fifth shell in the list of shells (D49).",            \
     .group = "Tabs",                                                                              \
     .keywords = {"shell", "new tab", "profile", "5"}})                                            \
  X(new_tab_with_6, NewTabWith6, "none", "none", "none",                                           \
    {.title = "New tab with shell 6",                                                              \
     .description = "Open a new tab with the sixth shell in the list of shells (D49).",            \
     .group = "Tabs",                                                                              \
     .keywords = {"shell", "new tab", "profile", "6"}})                                            \
  X(new_tab_with_7, NewTabWith7, "none", "none", "none",                                           \
    {.title = "New tab with shell 7",                                                              \
     .description = "Open a new tab with the seventh shell in the list of shells (D49).",          \
     .group = "Tabs",                                                                              \
     .keywords = {"shell", "new tab", "profile", "7"}})                                            \
  X(new_tab_with_8, NewTabWith8, "none", "none", "none",                                           \
    {.title = "New tab with shell 8",                                                              \
     .description = "Open a new tab with the eighth shell in the list of shells (D49).",           \
     .group = "Tabs",                                                                              \
     .keywords = {"shell", "new tab", "profile", "8"}})                                            \
  X(new_tab_with_9, NewTabWith9, "none", "none", "none",                                           \
    {.title = "New tab with shell 9",                                                              \
     .description = "Open a new tab with the ninth shell in the list of shells (D49).",            \
     .group = "Tabs",                                                                              \
     .keywords = {"shell", "new tab", "profile", "9"}})                                            \
  X(ai_explain, AiExplain, "none", "none", "none",                                                 \
    {.title = "Explain command",                                                                   \
     .description = "Explain the chosen command, or the last one, and its output with AI (D52). "  \
                    "You see\nwhat's sent first.",                                                 \
     .group = "AI",                                                                                \
     .keywords = {"ai", "explain", "error", "fix", "block"},                                       \
     .ai = true})                                                                                  \
  X(ai_command, AiCommand, "none", "none", "none",                                                 \
    {.title = "Command from description",                                                          \
     .description = "Describe a command and have AI write it at the prompt, to check before you "  \
                    "run it\n(D52).",                                                              \
     .group = "AI",                                                                                \
     .keywords = {"ai", "natural language", "suggest", "generate"},                                \
     .ai = true})                                                                                  \
  X(ai_chat, AiChat, "Cmd+L", "Ctrl+Shift+L", "Ctrl+Shift+L",                                      \
    {.title = "Chat",                                                                              \
     .description =                                                                                \
         "Open or close the chat panel beside the terminal (D53). Only while AI is on.",           \
     .group = "AI",                                                                                \
     .keywords = {"ai", "chat", "panel", "assistant", "ask"},                                      \
     .ai = true})

// The numbers come from the order of the list alone, as no enumerator is given a value: Copy is 0,
// Paste 1, CopyIfSelected 2, and AiChat, the last, is 88. A row put in the middle raises every
// number after it by one. Code built with the same list follows along, because it names the
// enumerators, but a number kept from an earlier build would then mean another action; the field
// name is the steadier way to refer to one. The underlying type has room for 256 values.
enum class KeyAction : uint8_t {
// Takes the first two parts of a row and drops the rest. The `...` is needed because the
// preprocessor doesn't treat braces as brackets: the commas inside the schema notes split them
// into several arguments, and not the same number in every row. After the three default texts,
// `copy` has three pieces (title, description, group), while `copy_mode`, with two keywords, has
// five. A fixed number of parameters would fit only some of the rows. A comma inside quotes, as in
// "Cmd+,", doesn't split.
#define MARLINTH_KEY_ACTION_ENUMERATOR(name, enumerator, ...) enumerator,
  // Gives `Copy, Paste, CopyIfSelected,` and so on; the comma left after AiChat is allowed in an
  // enum. An enumerator used twice is rejected here by the compiler, but a field name used twice
  // isn't noticed, since the name is dropped, so the names have to be kept different by hand. The
  // rows are joined by backslashes before comments are removed, so a `//` comment inside the list
  // would swallow every row after it.
  MARLINTH_KEY_ACTIONS(MARLINTH_KEY_ACTION_ENUMERATOR)
#undef MARLINTH_KEY_ACTION_ENUMERATOR
};

// One more than the last enumerator's number, 88 + 1 = 89, which is the count only while AiChat
// closes the list. A row added after `ai_chat` would get the number 89 and leave the count at 89;
// the table in keys.cpp would then have 90 rows for an array of 89 and wouldn't compile. So put a
// new row before `ai_chat`, or name the new last enumerator here. The same constant sizes the
// bindings, the table and the span over it, which is what keeps the three in step.
inline constexpr std::size_t kKeyActionCount = static_cast<std::size_t>(KeyAction::AiChat) + 1;

// Declared ahead because the two types need each other: KeyField::get takes a Keys, and Keys names
// KeyField in the span it returns. A reference parameter needs no more than the name, so this is
// enough for the declarations in KeyField. The bodies of `get` call Keys::operator[], which needs
// the whole type, and so they come after it.
struct Keys;

// One row of the `keys` table: an action, its field name and its defaults.
struct KeyField {
  // The members stand in the order in which keys.cpp fills them, by position and without names, so
  // moving one means moving its value in the row macro too. The name is the first word of the
  // list's row turned into text by `#`: copy_if_selected becomes "copy_if_selected". It's a view
  // of a string literal, which lives as long as the program, so a copied row stays valid. Keys has
  // no C++ member of that name; the text is reached through the action.
  std::string_view name;
  // Equal to the row's own position, because the enumerators and the rows come from one list in
  // one order: row 2 holds CopyIfSelected, whose number is 2. action_name counts on this when it
  // indexes the table with an action. `get` doesn't: it uses this member to index the bindings, so
  // it would find the right text even from a copy of the rows in another order, while action_name
  // needs the table exactly as the list has it.
  KeyAction action;
  // The texts in the order macOS, Linux, Windows, which is the order of the list's columns and of
  // the constructor call in keys.cpp. All three are plain text, so two swapped columns would
  // compile and show only as wrong keys. An action without a default has the word "none" there and
  // not an empty text: `close_window` has "Cmd+Shift+W", "none", "none". Within a column no
  // combination appears twice, apart from "none"; a new row has to keep that by hand, as nothing
  // in the list compares them.
  PerPlatform<std::string_view> defaults;
  // Empty in every row of the table: the macro passes `{}` for it. The place still has to be
  // filled, because the two values after it are given by position; without the `{}`,
  // Presence::Always would land on this member.
  Bounds bounds{};
  // Always in every row of the table, and this shows in the output: to_json leaves a field out
  // only when its row says OmitWhenEmpty and its value is empty. A binding set to an empty text is
  // therefore written as an empty text and not dropped, and the object has one member per action
  // whether or not the action is bound. With OmitWhenEmpty, an action unbound that way would be
  // missing from the object and look like one that was never mentioned.
  Presence presence = Presence::Always;
  // Made of two parts: what the list says about the action, and the category and control, which
  // binding_notes sets alike for all of them. The list names its parts with designators, which C++
  // accepts only in the order in which SchemaNotes declares its members. A new row therefore keeps
  // to title, description, group, keywords, ai; it may skip one, as many rows skip the keywords,
  // but not change the order. Only the last three rows, those of the group "AI", set `ai`.
  SchemaNotes schema{};

  // Gives the text of this row's action in `keys`. The result refers into that Keys and is no
  // copy, so it lasts no longer than the Keys does: kept from a call such as
  // `row.get(Keys::defaults())`, it would refer to a temporary that is gone at the end of the
  // statement. to_json reaches a record's values by `row.get(value)`, together with `row.name` and
  // `row.presence`, so these three have to keep their names for the generic code to compile.
  const std::string& get(const Keys& keys) const;
  // The same text, for writing: `row.get(keys) = "none"` replaces the binding of the row's action
  // in that Keys and leaves the others alone. The method is const although the caller can write
  // through it, since it's the Keys that changes and not the row; the span hands out rows as
  // const, and a method that wasn't const couldn't be called on them. The compiler picks this
  // overload for a Keys that can be changed, and the one above for a const Keys or a temporary.
  // The text is stored as given, with no parsing on the way.
  std::string& get(Keys& keys) const;
  // Makes a new string, so the caller may keep or change it without touching the table. For
  // `copy_if_selected` it gives "Ctrl+C" on Windows and "none" on macOS and Linux. The result
  // depends on the platform alone and not on a Keys, so it still tells the default after the user
  // has chosen another key; comparing it with `get(keys)` tells whether the binding is written
  // differently from its default.
  std::string default_for(Platform platform) const { return std::string(defaults.on(platform)); }
};

// Holds the texts in an array and not in one member per action, so an action is an index, and
// reading, writing and comparing need no code for a single action. Copying a Keys copies the
// texts, and the copy shares nothing with the original. The strings start out empty, which leaves
// every action unbound: the default keys come only from for_platform or defaults, so start from
// one of those when the user's choices are to be laid over the defaults.
struct Keys {
  // Indexed by the number of the KeyAction: bindings[0] belongs to `copy` and bindings[88] to
  // `ai_chat`. The array carries no names, so what an entry means hangs on the order of the list.
  // Its size is fixed, so an unbound action keeps its place, and unbinding means changing the
  // text, never removing an entry; removing one would move the later texts onto other actions.
  std::array<std::string, kKeyActionCount> bindings;

  // Takes a KeyAction and nothing else: a scoped enum isn't made from a number without a cast, so
  // a loose index such as `keys[1]` doesn't compile, while `keys[KeyAction::Paste]` gives
  // bindings[1]. This overload serves a const Keys, and its result can be read but not assigned
  // to.
  const std::string& operator[](KeyAction action) const {
    // The cast is needed because a scoped enum doesn't turn into an index by itself. std::array's
    // operator[] promises no range check, so the action has to be one of the enumerators. Code
    // that makes a KeyAction from a number has to compare the number with kKeyActionCount first:
    // 88 is the last that has an entry, and 89 would reach past the end of the array.
    return bindings[static_cast<std::size_t>(action)];
  }
  // Hands out the stored string itself, so `keys[KeyAction::Copy] = "none"` unbinds `copy` in this
  // Keys. The reference stays good for as long as the Keys lives, over later assignments too,
  // because the array never grows or moves its strings. A string_view or a c_str() taken from the
  // text is another matter: assigning a new text to the same binding can leave it pointing at
  // characters that are gone.
  std::string& operator[](KeyAction action) { return bindings[static_cast<std::size_t>(action)]; }

  // Every action at `platform`'s default binding; a value outside the three
  // platforms gets the Linux set.
  static Keys for_platform(Platform platform);
  // This build's defaults: the Linux set.
  static Keys defaults() { return for_platform(Platform::Linux); }

  // Describes the section as a whole, where a KeyField describes one action. It's a constant of
  // the type, so it can be read without a Keys object. The description is a single text built from
  // adjacent literals, which C++ joins with nothing in between: the space that ends "goes to " and
  // the \n that ends the other pieces are part of it, and without them two words would run
  // together. The way of writing a key that it teaches is the one the default texts in the list
  // follow, so the two have to change together.
  static constexpr RecordInfo info{
      "Keys",
      UnknownKeys::Skip,
      {.description =
           "Keyboard shortcuts for Marlinth's own actions. A key that isn't bound here goes to "
           "the\n"
           "program unchanged. Write a key as modifiers and a key joined with `+`: `Cmd+C`,\n"
           "`Ctrl+Shift+F`, `Cmd+PageUp`; `none` unbinds the action.",
       .local = true}};

  MARLINTH_SETTINGS_READERS(Keys);
  // Gives the table built in keys.cpp, the same one on each call, so a caller may keep the span.
  // The number of rows is part of the return type, and a caller knows it when compiling. It's
  // static because the rows describe the record and not one object: the same row reads or writes
  // any Keys passed to its `get`. With the body in keys.cpp, the titles, descriptions and keywords
  // of the list are compiled into that one file, though every file that includes this header sees
  // the macro.
  static std::span<const KeyField, kKeyActionCount> fields();

  // Compares the texts entry by entry, and `!=` follows from it. The spelling counts and not the
  // key it stands for: "Ctrl+Shift+C" and "Shift+Ctrl+C" are different, and so are "none" and an
  // empty text, though neither binds anything. The Linux and Windows defaults are unequal because
  // of entries 2 and 3 alone, where Linux has "none" twice and Windows has "Ctrl+C" and "Ctrl+V".
  // A caller that wants to know whether two sets act alike has to parse the texts first.
  friend bool operator==(const Keys&, const Keys&) = default;
};

// `inline` is needed for a body that stands outside its class in a header: without it, each file
// that includes the header would define the function again, and the linker would refuse the
// duplicates.
inline const std::string& KeyField::get(const Keys& keys) const {
  // `keys` is const here, so this calls the const operator[]. That's why the two bodies read the
  // same and still can't be one function: the kind of the parameter decides which operator[] runs
  // and whether the result can be written to.
  return keys[action];
}
// The row brings only the index and the Keys brings the storage. With row 87, `ai_command`, and a
// Keys at the Linux defaults, the result is the string "none" in bindings[87], and assigning to it
// changes that entry only.
inline std::string& KeyField::get(Keys& keys) const {
  // The caller's assignment reaches the array because the operator[] called here returns a
  // reference as well. If it returned a string by value, this line wouldn't compile, since a
  // temporary can't be bound to a reference that allows writing.
  return keys[action];
}

// The field name of an action ("copy", "ai_chat").
std::string_view action_name(KeyAction action);

}  // namespace marlinth::config
