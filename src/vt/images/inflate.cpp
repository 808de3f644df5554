// Bounded zlib inflation.

#include "vt/images/inflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace marlinth::vt::images {

namespace {

// The output buffer starts at this size (or the limit) and doubles as the
// stream fills it, so a small image costs little and a large one few moves.
constexpr std::size_t kFirstOutput = 64u << 10;

struct InflateStream {
  z_stream stream{};
  bool ready = false;
  InflateStream() { ready = inflateInit(&stream) == Z_OK; }
  ~InflateStream() {
    if (ready) inflateEnd(&stream);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
};

}  // namespace

std::string_view describe(InflateError error) {
  switch (error) {
    case InflateError::Damaged:
      return "the data isn't a complete zlib stream";
    case InflateError::TooLarge:
      return "the data inflates past its limit";
  }
  return "unknown inflate error";
}

std::expected<std::string, InflateError> inflate_limited(std::string_view compressed,
                                                         std::size_t limit) {
  InflateStream zs;
  if (!zs.ready) return std::unexpected(InflateError::Damaged);
  // One byte past the limit tells "exactly the limit" from "more".
  const std::size_t cap = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
  std::string out;
  std::size_t produced = 0;
  std::size_t consumed = 0;
  constexpr std::size_t kMaxStep = std::numeric_limits<uInt>::max();
  for (;;) {
    if (produced == out.size()) {
      if (out.size() == cap) return std::unexpected(InflateError::TooLarge);
      out.resize(std::min(cap, std::max(kFirstOutput, out.size() * 2)));
    }
    const std::size_t in_step = std::min(compressed.size() - consumed, kMaxStep);
    const std::size_t out_step = std::min(out.size() - produced, kMaxStep);
    zs.stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data() + consumed));
    zs.stream.avail_in = static_cast<uInt>(in_step);
    zs.stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    zs.stream.avail_out = static_cast<uInt>(out_step);
    const int result = inflate(&zs.stream, Z_NO_FLUSH);
    consumed += in_step - zs.stream.avail_in;
    produced += out_step - zs.stream.avail_out;
    if (result == Z_STREAM_END) {
      if (produced > limit) return std::unexpected(InflateError::TooLarge);
      out.resize(produced);
      return out;
    }
    // Z_BUF_ERROR with input left means only that the output was full.
    const bool stalled = result == Z_BUF_ERROR && consumed == compressed.size();
    if ((result != Z_OK && result != Z_BUF_ERROR) || stalled)
      return std::unexpected(InflateError::Damaged);
  }
}

}  // namespace marlinth::vt::images
