#pragma once
// A text written as a double-quoted literal, for messages that must show
// exactly what the user wrote: `"`, `\` and control characters (C0, DEL and
// C1) are escaped, so a value holding a quote, a line break or an escape
// sequence cannot end the literal or reach the terminal raw.
//
//   quoted("Dark")      -> "\"Dark\""
//   quoted("a\"b\n")    -> "\"a\\\"b\\n\""
//   quoted("\x1b[1m")   -> "\"\\u{1b}[1m\""
//
// Ill-formed UTF-8 shows as U+FFFD.

#include <string>
#include <string_view>

namespace marlinth::base {

std::string quoted(std::string_view text);

// The same literal, with `escaped` deciding which characters other than `"`
// and `\` are written as escapes (for messages that must also show invisible
// characters such as format controls).
std::string quoted(std::string_view text, bool (*escaped)(char32_t));

}  // namespace marlinth::base
