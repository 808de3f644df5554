// Finding problems in command output: `find_problems` over the text of
// corpus (b) (colourful ls, gcc diagnostics, grep hits, highlighted code),
// next to the bare `RE2::Set` match of the same logical lines, joined
// beforehand. The difference is what finding adds to matching: logical
// lines, captures of the lines that match, the neighbours some patterns
// look at. Goal: at most 1.5 times the bare match.
//
// usage: bench_problems CORPORA_DIR [benchmark flags], the folder holding
// b_sgr.txt of bench/lib/gen_corpora.py.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corpus_bench.hpp"
#include "vt/problem_patterns.hpp"
#include "vt/problems.hpp"
#include "vt/vt_terminal.hpp"

namespace {

using marlinth::vt::TextLines;

constexpr std::size_t kChunk = 4096;  // what one read from a pty typically returns
constexpr uint16_t kRows = 24;
constexpr uint16_t kCols = 120;
constexpr std::size_t kScrollback = 200000;

TextLines text_of(const std::string& bytes) {
  marlinth::vt::TerminalOptions options;
  options.scrollback = kScrollback;
  marlinth::vt::VtTerminal terminal({kRows, kCols, 0, 0}, options);
  marlinth::vt::FeedOutput out;
  for (std::size_t i = 0; i < bytes.size(); i += kChunk) {
    terminal.feed(std::string_view(bytes).substr(i, kChunk), out);
    out = {};
  }
  return terminal.text_lines();
}

std::vector<std::string> logical_lines(const TextLines& text) {
  std::vector<std::string> lines;
  std::string joined;
  for (const auto& line : text.lines) {
    joined += line->text;
    if (line->wrapped) continue;
    lines.push_back(std::move(joined));
    joined.clear();
  }
  if (!joined.empty()) lines.push_back(std::move(joined));
  return lines;
}

void find_all(benchmark::State& state, const TextLines* text) {
  std::size_t found = 0;
  const uint64_t end = text->first_line + text->lines.size();
  for (auto _ : state) {
    const auto scan = marlinth::vt::find_problems(*text, text->first_line, end, true);
    found = scan.problems.size();
  }
  state.counters["problems"] = static_cast<double>(found);
  state.counters["lines"] = static_cast<double>(text->lines.size());
}

void set_match(benchmark::State& state, const std::vector<std::string>* lines) {
  const RE2::Set& set = *marlinth::vt::problem_patterns().set;
  std::size_t matched = 0;
  std::vector<int> ids;
  for (auto _ : state) {
    matched = 0;
    for (const auto& line : *lines) {
      ids.clear();
      matched += set.Match(line, &ids) ? 1 : 0;
    }
  }
  state.counters["matched"] = static_cast<double>(matched);
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = marlinth::bench::corpora_dir(argc, argv);
  if (!dir) return 2;
  const std::string sgr =
      marlinth::bench::as_tty_output(marlinth::bench::read_corpus(*dir + "/b_sgr.txt"));
  if (sgr.empty()) {
    std::fprintf(stderr, "missing b_sgr.txt in %s\n", dir->c_str());
    return 1;
  }
  static const TextLines text = text_of(sgr);
  static const std::vector<std::string> lines = logical_lines(text);
  (void)marlinth::vt::problem_patterns();  // compiled before timing
  benchmark::RegisterBenchmark("problems/find_problems", find_all, &text)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("problems/set_match", set_match, &lines)
      ->Unit(benchmark::kMillisecond);
  return marlinth::bench::run_benchmarks(argc, argv);
}
