#pragma once
// Percent-decoding shared by file URLs and command lines: '%' and two hex
// digits (either case) become that byte; every other byte, including a '%'
// without two hex digits after it, is copied. The result is raw bytes.

#include <string>
#include <string_view>

namespace marlinth::core::detail {

std::string percent_decode_bytes(std::string_view text);

}  // namespace marlinth::core::detail
