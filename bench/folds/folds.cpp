// The arithmetic of a view with folded command output: the view from a top
// line, scrolling up by a page and scrolling down from the bottom, at tops
// spread over a buffer of 1,000,000 lines holding 10,000 folds, next to the
// same calls with nothing folded. Goal: at most 2 times the calls without
// folds, so that a long session of folded blocks scrolls as lightly as one
// without.
//
// usage: bench_folds [benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "session/fold_view.hpp"

namespace {

using marlinth::core::LineRange;

constexpr uint64_t kBufferLines = 1'000'000;
constexpr uint64_t kFoldCount = 10'000;
constexpr uint16_t kViewRows = 50;
constexpr uint16_t kScrollDistance = 3 * kViewRows;
// Tops spread evenly over the buffer, so every part of the fold list is met.
constexpr uint64_t kTopCount = 1'000;

// Folds of 60 lines, one every 100 lines: a block's command line and output
// tail stay visible between them.
std::vector<LineRange> spread_folds() {
  std::vector<LineRange> folds;
  const uint64_t every = kBufferLines / kFoldCount;
  for (uint64_t i = 0; i < kFoldCount; ++i) folds.push_back({i * every + 20, i * every + 80});
  return folds;
}

void view_calls(benchmark::State& state, const std::vector<LineRange>* folds) {
  const uint64_t last = kBufferLines - 1;
  const uint64_t step = kBufferLines / kTopCount;
  uint64_t seen = 0;
  for (auto _ : state) {
    for (uint64_t top = 0; top < kBufferLines; top += step) {
      const auto view = marlinth::session::visible_lines(*folds, true, top, kViewRows, 0, last);
      const auto up =
          marlinth::session::scroll_folded_up(*folds, top, kScrollDistance, kViewRows, 0, last);
      const auto down =
          marlinth::session::scroll_folded_down(*folds, kBufferLines - top, kViewRows, 0, last);
      seen += view.lines.size() + up.value_or(0) + down.value_or(0);
    }
  }
  benchmark::DoNotOptimize(seen);
  state.counters["folds"] = static_cast<double>(folds->size());
  state.counters["calls"] = benchmark::Counter(static_cast<double>(3 * kTopCount),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
  static const std::vector<LineRange> none;
  static const std::vector<LineRange> folds = spread_folds();
  benchmark::RegisterBenchmark("folds/no_folds", view_calls, &none)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("folds/10000_folds", view_calls, &folds)
      ->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
