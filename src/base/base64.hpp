#pragma once
// Standard Base64 (RFC 4648, alphabet "A-Z a-z 0-9 + /", '=' padding).
//
// Decoding follows one of two rules. `Checked` (the default) accepts input
// with or without padding and skips ASCII white space (line-broken payloads);
// data after the padding, more than two '=' or a lone sixth of a byte at the
// end fail. `Lenient` is what programs send inside escape sequences and status
// reports: line feed, carriage return and space are skipped, the first '='
// ends the data (whatever follows is ignored) and bits left over at the end
// are dropped. Under both, any other byte outside the alphabet fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlinth::base {

enum class Base64Rules : uint8_t { Checked, Lenient };

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text,
                                         Base64Rules rules = Base64Rules::Checked);

// One of the 64 characters of the alphabet ('=' is not).
bool is_base64_char(char c);

}  // namespace marlinth::base
