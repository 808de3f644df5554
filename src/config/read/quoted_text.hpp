#pragma once
// How the settings' messages quote a text the user wrote, so that what the
// message shows is exactly what the file holds, invisible characters
// included.
//
// The text stands in double quotes with `\\`, `\"`, `\t`, `\r`, `\n` and
// `\0` escaped; every other character that does not print (general category
// Cc, Cf, Cs, Co, Cn, Zl, Zp, or a space separator other than U+0020) or that
// extends the character before it (Grapheme_Extend) is written `\u{hex}`.
// A theme id with a zero-width space in it thus cannot pass for a known one.

#include <string>
#include <string_view>

namespace marlinth::config {

std::string printable_quoted(std::string_view text);

}  // namespace marlinth::config
