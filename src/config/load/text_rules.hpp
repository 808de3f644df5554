#pragma once
// The text rules the entry judges share.
//
// A length in characters counts Unicode scalar values, a length in bytes the
// UTF-8 bytes; the judges use both and say which. A control character is
// U+0000-U+001F or U+007F-U+009F; white space is Unicode White_Space.

#include <cstddef>
#include <string_view>

namespace marlinth::config {

bool has_control_char(std::string_view text);
bool is_blank(std::string_view text);
size_t char_count(std::string_view text);
// Not empty, not starting with "-", no white space and no control character.
bool is_one_word(std::string_view text);

}  // namespace marlinth::config
