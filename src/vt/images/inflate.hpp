#pragma once
// Inflating zlib streams (RFC 1950) from programs, with a bound on what
// comes out: a few kilobytes of compressed zeros can stand for gigabytes,
// so inflating stops as soon as the output passes the caller's limit.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace marlinth::vt::images {

enum class InflateError {
  Damaged,   // not a zlib stream, damaged, or cut off before its end
  TooLarge,  // more than the limit would come out
};
std::string_view describe(InflateError error);

// The bytes of the zlib stream at the start of `compressed`, at most `limit`
// of them; bytes after the stream's end are ignored. Memory grows with the
// output, never past `limit` plus one byte.
[[nodiscard]] std::expected<std::string, InflateError> inflate_limited(std::string_view compressed,
                                                                       std::size_t limit);

}  // namespace marlinth::vt::images
