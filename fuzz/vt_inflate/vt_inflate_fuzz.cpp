// Bounded inflation of zlib streams from programs (compressed kitty graphics
// data). The first byte picks the limit (a power of two up to 16 MiB).
// Checks: no crash or sanitizer report; what comes out stays within the
// limit; and it is what zlib's own one-shot inflation makes of the stream.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vt/images/inflate.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t limit = std::size_t{1} << (data[0] % 25);
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto bytes = marlinth::vt::images::inflate_limited(stream, limit);
  if (!bytes) return 0;
  if (bytes->size() > limit) std::abort();
  // zlib's one-shot call into a buffer one byte larger must agree.
  std::string again(bytes->size() + 1, '\0');
  uLongf produced = again.size();
  uLong consumed = stream.size();
  const int result = uncompress2(reinterpret_cast<Bytef*>(again.data()), &produced,
                                 reinterpret_cast<const Bytef*>(stream.data()), &consumed);
  if (result != Z_OK || produced != bytes->size() || again.substr(0, produced) != *bytes)
    std::abort();
  return 0;
}
