// The one main of the start-up benchmarks: every other file here only
// registers benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
