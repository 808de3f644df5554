#pragma once
// UTF-8 reading and writing for bytes that come from outside.
//
// Decoding never fails: every ill-formed sequence becomes U+FFFD, one per
// maximal ill-formed subpart (the Unicode recommended practice), so that text
// read from a program or a peer can always be shown and a count of characters
// is always defined. Encoding a value that is not a Unicode scalar value
// (a surrogate or anything above U+10FFFF) writes U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace marlinth::base {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// Decodes the character starting at `pos` and advances `pos` past it; an
// ill-formed subpart gives U+FFFD and advances past that subpart only.
// `pos` must be below bytes.size().
char32_t next_char(std::string_view bytes, size_t& pos);

// Writes the UTF-8 form of `cp` (U+FFFD for a non-scalar value) at `out`,
// which has room for 4 bytes, and returns its length.
size_t encode_utf8(char32_t cp, char* out);

// Appends the UTF-8 form of `cp` (U+FFFD for a non-scalar value).
void append_utf8(std::string& out, char32_t cp);

// The bytes as valid UTF-8, ill-formed subparts replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Number of characters, counting each ill-formed subpart as one.
size_t utf8_length(std::string_view bytes);

}  // namespace marlinth::base
