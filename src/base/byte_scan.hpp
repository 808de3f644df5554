#pragma once
// Scanning bytes eight at a time for the first one of a class (SWAR): the
// hot loops of the terminal's parser and pre-scanner and of the TOML reader
// look at long runs of ordinary bytes this way.
//
// A class is given twice: as a word test that sets the high bit of every
// byte of a 64-bit word (little-endian load) that belongs to the class, and
// as a byte test for the last few bytes. A word test may also flag bytes
// after a true one, since borrows and carries run only towards later bytes,
// but never a byte before it: the lowest flagged byte is the answer.

#include <bit>
#include <cstdint>
#include <cstring>

namespace marlinth::base {

// 0x01 and 0x80 in every byte of a word.
inline constexpr uint64_t kEveryByte = 0x0101010101010101ull;
inline constexpr uint64_t kEveryHighBit = 0x8080808080808080ull;

// The first byte in [p, end) that `flags_of` flags in its word, or for which
// `stops_at` holds in the tail shorter than a word; `end` when there is none.
template <typename FlagsOf, typename StopsAt>
inline const uint8_t* find_first_of_class(const uint8_t* p, const uint8_t* end, FlagsOf flags_of,
                                          StopsAt stops_at) {
  static_assert(std::endian::native == std::endian::little, "the lowest byte comes first");
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t flags = flags_of(word) & kEveryHighBit;
    if (flags) return p + (std::countr_zero(flags) >> 3);
    p += 8;
  }
  while (p < end && !stops_at(*p)) ++p;
  return p;
}

// The first byte with its high bit set (not ASCII), or `end`.
inline const uint8_t* find_first_non_ascii(const uint8_t* p, const uint8_t* end) {
  return find_first_of_class(
      p, end, [](uint64_t word) { return word; }, [](uint8_t b) { return b >= 0x80; });
}

}  // namespace marlinth::base
