// A resize that reflows a full scrollback, with the 2,000 positions that
// command blocks pin in the buffer carried along, next to the same resize
// with none. Goal: at most 1.2 times the resize without anchors, so that
// blocks add little to a window being dragged.
//
// usage: bench_resize_anchors [benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vt/vt_terminal.hpp"

namespace {

using marlinth::vt::Anchor;
using marlinth::vt::VtTerminal;

constexpr uint16_t kRows = 50;
constexpr uint16_t kWideCols = 120;
constexpr uint16_t kNarrowCols = 80;
constexpr uint64_t kScrollback = 10'000;
constexpr std::size_t kAnchorCount = 2'000;

// A full scrollback of lines of mixed lengths: a third wrap at the narrow
// width, so every resize reflows them.
VtTerminal filled_terminal() {
  marlinth::vt::TerminalOptions options;
  options.scrollback = kScrollback;
  VtTerminal terminal({kRows, kWideCols, 0, 0}, options);
  std::string text;
  for (uint64_t i = 0; i < kScrollback + kRows; ++i) {
    text += "line " + std::to_string(i) + " ";
    text += std::string(10 + (i * 37) % 100, static_cast<char>('a' + i % 26));
    text += "\r\n";
  }
  marlinth::vt::FeedOutput out;
  terminal.feed(text, out);
  return terminal;
}

// Anchors spread evenly over the kept lines, as blocks lie: each block's
// prompt, command start, output start and end.
std::vector<Anchor> spread_anchors(const VtTerminal& terminal, std::size_t count) {
  const auto& grid = terminal.engine().normal_grid();
  const uint64_t oldest = grid.top_line().value - grid.history();
  const uint64_t lines = grid.history() + kRows;
  std::vector<Anchor> anchors;
  for (std::size_t i = 0; i < count; ++i)
    anchors.push_back({marlinth::vt::engine::AbsoluteLine{oldest + i * lines / count},
                       marlinth::vt::engine::ColumnIndex{i % 4 == 1 ? 2 : 0}});
  return anchors;
}

void resize_back_and_forth(benchmark::State& state) {
  VtTerminal terminal = filled_terminal();
  // The anchors move with their text, as the session keeps them.
  std::vector<Anchor> anchors = spread_anchors(terminal, static_cast<std::size_t>(state.range(0)));
  bool narrow = true;
  for (auto _ : state) {
    terminal.resize({kRows, narrow ? kNarrowCols : kWideCols, 0, 0}, anchors);
    narrow = !narrow;
  }
  state.counters["anchors"] = static_cast<double>(anchors.size());
}

}  // namespace

BENCHMARK(resize_back_and_forth)->Arg(0)->Arg(kAnchorCount)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
