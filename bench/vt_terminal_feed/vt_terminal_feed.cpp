// Program output through the terminal object (pre-scanner, engine, marks,
// answers, events) next to the bare engine and the pre-scanner alone, on the
// shared terminal corpora at 80x24 in 4096-byte reads. The difference
// between "terminal" and "engine" is what the object costs on top of the
// engine.
//
// usage: bench_vt_terminal_feed CORPORA_DIR [benchmark flags]
// The corpora come from bench/lib/gen_corpora.py (LF line endings); LF becomes CRLF
// first, as a tty's output processing does.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corpus_bench.hpp"
#include "vt/engine/terminal.hpp"
#include "vt/scanner.hpp"
#include "vt/vt_terminal.hpp"

namespace {

using marlinth::vt::FeedOutput;
using marlinth::vt::VtTerminal;

constexpr std::size_t kChunk = 4096;  // what one read from a pty typically returns
constexpr uint16_t kRows = 24;
constexpr uint16_t kCols = 80;

struct Corpus {
  const char* name;
  const char* file;
};
constexpr Corpus kCorpora[] = {{"a_plain_ascii", "a_ascii.txt"},
                               {"b_sgr_heavy", "b_sgr.txt"},
                               {"c_cjk_emoji", "c_unicode.txt"},
                               {"d_tui_redraw", "d_tui.txt"}};

template <class Feed>
void run_chunks(benchmark::State& state, const std::string& data, Feed feed) {
  for (auto _ : state) {
    feed(data);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(data.size()));
}

void engine_feed(benchmark::State& state, const std::string* data) {
  run_chunks(state, *data, [](const std::string& d) {
    marlinth::vt::engine::TerminalOptions options;
    options.scrollback = 1000;
    marlinth::vt::engine::Terminal t(marlinth::vt::engine::RowCount{kRows},
                                     marlinth::vt::engine::ColumnCount{kCols}, options);
    for (std::size_t i = 0; i < d.size(); i += kChunk)
      t.feed(std::string_view(d).substr(i, kChunk));
    benchmark::DoNotOptimize(t.cursor());
  });
}

void terminal_feed(benchmark::State& state, const std::string* data) {
  run_chunks(state, *data, [](const std::string& d) {
    marlinth::vt::TerminalOptions options;
    options.scrollback = 1000;
    VtTerminal t({kRows, kCols, 0, 0}, options);
    FeedOutput out;
    for (std::size_t i = 0; i < d.size(); i += kChunk) {
      t.feed(std::string_view(d).substr(i, kChunk), out);
      out.replies.clear();
    }
    benchmark::DoNotOptimize(out);
  });
}

void scan_only(benchmark::State& state, const std::string* data) {
  run_chunks(state, *data, [](const std::string& d) {
    marlinth::vt::Scanner scanner(marlinth::vt::ChecksumQueries::Ignored);
    std::span<const uint8_t> all(reinterpret_cast<const uint8_t*>(d.data()), d.size());
    for (std::size_t i = 0; i < all.size(); i += kChunk) {
      auto rest = all.subspan(i, std::min(kChunk, all.size() - i));
      while (!rest.empty()) {
        rest = rest.subspan(scanner.scan(rest));
        scanner.take_mark([](marlinth::core::Mark&& mark) { benchmark::DoNotOptimize(mark); });
        benchmark::DoNotOptimize(scanner.take_request());
      }
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = marlinth::bench::corpora_dir(argc, argv);
  if (!dir) return 2;
  static std::vector<std::string> data;
  data.reserve(std::size(kCorpora));
  for (const auto& c : kCorpora) {
    data.push_back(
        marlinth::bench::as_tty_output(marlinth::bench::read_corpus(*dir + "/" + c.file)));
    if (data.back().empty()) {
      std::fprintf(stderr, "missing corpus %s/%s\n", dir->c_str(), c.file);
      return 1;
    }
  }
  for (std::size_t i = 0; i < std::size(kCorpora); ++i) {
    const std::string name = kCorpora[i].name;
    benchmark::RegisterBenchmark(("engine/" + name).c_str(), engine_feed, &data[i])
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("terminal/" + name).c_str(), terminal_feed, &data[i])
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("scan_only/" + name).c_str(), scan_only, &data[i])
        ->Unit(benchmark::kMillisecond);
  }
  return marlinth::bench::run_benchmarks(argc, argv);
}
