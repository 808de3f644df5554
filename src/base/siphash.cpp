/*
 * Hashes a byte span under a 128-bit key in one call, keeping nothing between calls. The key seeds
 * four state words, the 8-byte blocks are mixed in one after another, a closing block adds the
 * tail and length, and further rounds finish it.
 */
#include "base/siphash.hpp"

#include <bit>

namespace marlinth::base {
namespace {

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void rounds(int count) {
    for (int i = 0; i < count; ++i) round();
  }

  void absorb(uint64_t word, int count) {
    v3 ^= word;
    rounds(count);
    v0 ^= word;
  }
};

// Takes at most 8 bytes, as a shift past 63 is undefined; an empty span gives 0. Bytes are widened
// first because int is too narrow for the higher shifts.
uint64_t load_le(std::span<const uint8_t> bytes) {
  uint64_t word = 0;
  for (size_t i = 0; i < bytes.size(); ++i) word |= uint64_t{bytes[i]} << (8 * i);
  return word;
}

}  // namespace

uint64_t siphash(SipKey key, std::span<const uint8_t> bytes, SipRounds rounds) {
  const int compression = rounds == SipRounds::R13 ? 1 : 2;
  const int finalisation = rounds == SipRounds::R13 ? 3 : 4;
  SipState state{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
                 key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  size_t whole = bytes.size() - bytes.size() % 8;
  for (size_t at = 0; at < whole; at += 8) state.absorb(load_le(bytes.subspan(at, 8)), compression);
  // The last word carries the leftover bytes and the length's low byte on top.
  uint64_t last = load_le(bytes.subspan(whole)) | (uint64_t{bytes.size() & 0xff} << 56);
  // Runs even with no bytes left over. For 11 input bytes, bytes 8 to 10 fill bits 0-23 and the
  // length 11 sits in bits 56-63.
  state.absorb(last, compression);
  state.v2 ^= 0xff;
  state.rounds(finalisation);
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

}  // namespace marlinth::base
