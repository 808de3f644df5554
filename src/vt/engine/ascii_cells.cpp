#include "vt/engine/ascii_cells.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vt/engine/cpu.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace marlinth::vt::engine {
namespace {

static_assert(sizeof(Cell) == 20 && offsetof(Cell, ch) == 0,
              "a cell is five 32-bit words, its character the first");

#if defined(__x86_64__)
// Eight cells are forty words, five 256-bit lanes. Lane j holds words
// [8j, 8j + 8), word w being word w mod 5 of a cell: the pen's words in the
// lane's order, with the characters of the cells that start in the lane
// (at word 5k for cell k) blended in.
[[gnu::target("avx2")]] std::size_t write_cell_octets(char* out, const unsigned char* text,
                                                      std::size_t n, const Cell& pen) {
  alignas(32) uint32_t words[8] = {};
  std::memcpy(words, &pen, sizeof pen);
  const __m256i pen_words = _mm256_load_si256(reinterpret_cast<const __m256i*>(words));
  // Lane j's word i is pen word (8j + i) mod 5, which is also where the
  // characters are gathered from: character k sits in word k after widening,
  // and is wanted at word 5k - 8j.
  const __m256i pen_order[5] = {
      _mm256_setr_epi32(0, 1, 2, 3, 4, 0, 1, 2), _mm256_setr_epi32(3, 4, 0, 1, 2, 3, 4, 0),
      _mm256_setr_epi32(1, 2, 3, 4, 0, 1, 2, 3), _mm256_setr_epi32(4, 0, 1, 2, 3, 4, 0, 1),
      _mm256_setr_epi32(2, 3, 4, 0, 1, 2, 3, 4)};
  const __m256i char_order[5] = {
      _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 0, 0), _mm256_setr_epi32(0, 0, 2, 0, 0, 0, 0, 3),
      _mm256_setr_epi32(0, 0, 0, 0, 4, 0, 0, 0), _mm256_setr_epi32(0, 5, 0, 0, 0, 0, 6, 0),
      _mm256_setr_epi32(0, 0, 0, 7, 0, 0, 0, 0)};
  __m256i lanes[5];
  for (int j = 0; j < 5; ++j) lanes[j] = _mm256_permutevar8x32_epi32(pen_words, pen_order[j]);
  std::size_t done = 0;
  for (; n - done >= 8; done += 8, out += 8 * sizeof(Cell)) {
    const __m256i chars =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + done)));
    auto* lane = reinterpret_cast<__m256i*>(out);
    // The blend masks mark the words of lane j where a cell starts.
    _mm256_storeu_si256(
        lane + 0,
        _mm256_blend_epi32(lanes[0], _mm256_permutevar8x32_epi32(chars, char_order[0]), 0x21));
    _mm256_storeu_si256(
        lane + 1,
        _mm256_blend_epi32(lanes[1], _mm256_permutevar8x32_epi32(chars, char_order[1]), 0x84));
    _mm256_storeu_si256(
        lane + 2,
        _mm256_blend_epi32(lanes[2], _mm256_permutevar8x32_epi32(chars, char_order[2]), 0x10));
    _mm256_storeu_si256(
        lane + 3,
        _mm256_blend_epi32(lanes[3], _mm256_permutevar8x32_epi32(chars, char_order[3]), 0x42));
    _mm256_storeu_si256(
        lane + 4,
        _mm256_blend_epi32(lanes[4], _mm256_permutevar8x32_epi32(chars, char_order[4]), 0x08));
  }
  return done;
}
#endif

}  // namespace

std::size_t detail::write_ascii_cell_blocks([[maybe_unused]] Cell* out,
                                            [[maybe_unused]] const char* text,
                                            [[maybe_unused]] std::size_t n,
                                            [[maybe_unused]] const Cell& pen) {
#if defined(__x86_64__)
  if (kCpuHasAvx2) {
    return write_cell_octets(reinterpret_cast<char*>(out),
                             reinterpret_cast<const unsigned char*>(text), n, pen);
  }
#endif
  return 0;
}

}  // namespace marlinth::vt::engine
