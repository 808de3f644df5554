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

}  // namespace marlinth::base
