/*
 * Holds the entry's source text as one compile-time constant and hands out a view of it. Nothing
 * is built or read at run time, and the checks on the text run while compiling.
 */
#include "shells/terminfo_entry.hpp"

namespace marlinth::shells {
namespace {

// Lines beginning with a tab are capabilities, the others comments (or the
// names line); terminfo's own escapes (\E, \177, \007) are part of the text.
constexpr std::string_view kEntry =
    "# Marlinth's terminfo entry (D44): xterm-256color, with what Marlinth does besides.\n"
    "#\n"
    "# Install it for yourself with `marlinth terminfo install`, or on a host you reach over "
    "SSH\n"
    "# with `marlinth terminfo install --host <destination>`. By hand:\n"
    "#     tic -x -o ~/.terminfo marlinth.terminfo\n"
    "marlinth|Marlinth terminal emulator,\n"
    "# Backspace sends DEL, as Marlinth's keyboard does.\n"
    "\tkbs=\\177,\n"
    "# 24-bit color (tmux, Neovim).\n"
    "\tTc,\n"
    "# Strikethrough.\n"
    "\tsmxx=\\E[9m, rmxx=\\E[29m,\n"
    "# Underline styles and colors (curly, dotted, dashed, double).\n"
    "\tSu, Smulx=\\E[4:%p1%dm,\n"
    "\tSetulc=\\E[58:2::%p1%{65536}%/%d:%p1%{256}%/%{255}%&%d:%p1%{255}%&%dm,\n"
    "# Cursor shapes.\n"
    "\tSs=\\E[%p1%d q, Se=\\E[0 q,\n"
    "# Synchronized output.\n"
    "\tSync=\\E[?2026%?%p1%{1}%-%tl%eh%;,\n"
    "# Bracketed paste.\n"
    "\tBD=\\E[?2004l, BE=\\E[?2004h, PE=\\E[201~, PS=\\E[200~,\n"
    "# Focus reports.\n"
    "\tfd=\\E[?1004l, fe=\\E[?1004h, kxIN=\\E[I, kxOUT=\\E[O,\n"
    "# Clipboard writes (OSC 52, D77): tmux copies to the system clipboard through it.\n"
    "\tMs=\\E]52;%p1%s;%p2%s\\007,\n"
    "\tuse=xterm-256color,\n";

// Any edit to the text, comment lines included, changes its length, so `kTerminfoEntryBytes` must
// change in the same step or the build stops here.
static_assert(kEntry.size() == kTerminfoEntryBytes);
static_assert(kEntry.ends_with('\n'));

}  // namespace

// The view points at a string literal, so it stays valid for the whole run and callers need not
// copy it.
std::string_view terminfo_entry() {
  return kEntry;
}

}  // namespace marlinth::shells
