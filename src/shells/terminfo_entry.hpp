#pragma once
// Marlinth's own terminfo entry, as terminfo source: xterm-256color plus what
// the terminal does beyond it (24-bit colour, styled and coloured underlines,
// cursor shapes, synchronized output, bracketed paste, focus reports, OSC 52
// clipboard writes). Its user-defined capabilities need `tic -x`.
//
// The session host gives programs TERM=marlinth when this entry is installed;
// the client prints and installs it. Both read it here, so the name a session
// announces and the entry a user installs cannot drift apart. The text is
// written byte for byte wherever it goes: exactly `kTerminfoEntryBytes` bytes,
// ending with a newline.

#include <cstddef>
#include <string_view>

namespace marlinth::shells {

// The entry's name, and the TERM programs get when it is installed.
inline constexpr std::string_view kOwnTerm = "marlinth";
// What a terminal without the entry is told.
inline constexpr std::string_view kDefaultTerm = "xterm-256color";

inline constexpr size_t kTerminfoEntryBytes = 1000;

std::string_view terminfo_entry();

}  // namespace marlinth::shells
