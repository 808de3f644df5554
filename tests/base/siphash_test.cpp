#include "base/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace marlinth::base {
namespace {

TEST(SipHash, MatchesThePublishedVector) {
  // The reference vector: key 00..0f, message 00..0e, SipHash-2-4.
  std::vector<uint8_t> message;
  for (uint8_t i = 0; i < 15; ++i) message.push_back(i);
  const SipKey key{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  EXPECT_EQ(siphash(key, message, SipRounds::R24), 0xa129ca6149be45e5ULL);
  EXPECT_NE(siphash(key, message, SipRounds::R13), siphash(key, message, SipRounds::R24));
}

}  // namespace
}  // namespace marlinth::base
