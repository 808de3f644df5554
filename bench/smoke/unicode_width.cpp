// How fast a character's cell width is looked up: the engine asks for every
// non-ASCII character it prints.
#include <benchmark/benchmark.h>

#include "base/unicode.hpp"

static void BM_CharWidth(benchmark::State& state) {
  char32_t cp = 0x4e00;
  int total = 0;
  for (auto _ : state) {
    total += marlinth::base::char_width(cp);
    cp = cp == 0x9fff ? 0x4e00 : cp + 1;
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_CharWidth);

BENCHMARK_MAIN();
