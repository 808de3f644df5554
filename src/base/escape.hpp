#pragma once
// Text from a peer or a program made safe to show on one line: control
// characters (C0 but tab, DEL and C1) become escapes, so a message cannot
// move the cursor, change the terminal or start a line of its own.
// Ill-formed UTF-8 shows as U+FFFD.
//
// Two notations: Braced ("\n", "\r", "\u{1b}") is what the client prints;
// Short ("\n", "\r", "\x1b") is for rows handed to an agent, and also escapes
// the line and paragraph separators ("\u2028", "\u2029"), which some readers
// take as line ends.

#include <string>
#include <string_view>

namespace marlinth::base {

// Tabs are kept, or escaped ("\t") where they separate fields.
enum class Tabs { Keep, Escape };
enum class EscapeNotation { Braced, Short };

std::string escape_controls(std::string_view text, Tabs tabs = Tabs::Keep,
                            EscapeNotation notation = EscapeNotation::Braced);

}  // namespace marlinth::base
