#pragma once
// FNV-1a, 64 bits: a fast hash for stamps and small tables, never for
// anything an attacker chooses the input of (use SipHash there).

#include <cstdint>
#include <string_view>

namespace marlinth::base {

class Fnv1a {
 public:
  static constexpr uint64_t kOffsetBasis = 0xcbf29ce484222325ULL;
  static constexpr uint64_t kPrime = 0x100000001b3ULL;

  constexpr void feed(std::string_view bytes) {
    for (char c : bytes) {
      hash_ ^= static_cast<unsigned char>(c);
      hash_ *= kPrime;
    }
  }
  constexpr uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = kOffsetBasis;
};

constexpr uint64_t fnv1a(std::string_view bytes) {
  Fnv1a hash;
  hash.feed(bytes);
  return hash.value();
}

}  // namespace marlinth::base
