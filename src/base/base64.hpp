#pragma once
// Standard Base64 (RFC 4648, alphabet "A-Z a-z 0-9 + /", '=' padding).
// Decoding accepts input with or without padding and skips ASCII white space
// (line-broken payloads); any other byte outside the alphabet fails.

#include <optional>
#include <string>
#include <string_view>

namespace marlinth::base {

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace marlinth::base
