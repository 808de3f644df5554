#pragma once
// SipHash, the keyed 64-bit hash: SipHash-c-d with c compression rounds per
// 8-byte block and d finalisation rounds. SipHash-1-3 is the fast form used to
// spread random identifiers; SipHash-2-4 is the original strength, kept for
// its published test vectors. Input is read as little-endian 64-bit words.

#include <cstdint>
#include <span>

namespace marlinth::base {

struct SipKey {
  uint64_t k0 = 0;
  uint64_t k1 = 0;
};

enum class SipRounds { R13, R24 };

uint64_t siphash(SipKey key, std::span<const uint8_t> bytes, SipRounds rounds = SipRounds::R13);

}  // namespace marlinth::base
