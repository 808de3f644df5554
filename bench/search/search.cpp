// Searching 100,000 lines of scrollback and watching output with triggers.
//
// search/*: the text of the scrollback built from the grid from scratch (the
// cost of the first search after output) plus one search, literal and
// regular, next to `grep -c` (-F, -E) of the same lines in a file, run from
// here in the same process's run. Goal: at most twice grep's time.
//
// triggers/*: program output with colours through the terminal object with
// 20 typical triggers set and with none. Goal: at most 1.3 times the time
// without triggers.
//
// usage: bench_search CORPORA_DIR [benchmark flags], the folder holding
// a_ascii.txt and b_sgr.txt of bench/lib/gen_corpora.py.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "corpus_bench.hpp"
#include "vt/vt_terminal.hpp"

namespace {

using marlinth::vt::FeedOutput;
using marlinth::vt::VtTerminal;

constexpr std::size_t kChunk = 4096;  // what one read from a pty typically returns
constexpr std::size_t kSearchedLines = 100000;
constexpr uint16_t kRows = 24;
constexpr uint16_t kCols = 80;

std::string first_lines(const std::string& text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < count && end != std::string::npos; ++i)
    end = text.find('\n', end == 0 ? 0 : end + 1);
  return text.substr(0, end == std::string::npos ? text.size() : end + 1);
}

VtTerminal fed_terminal(const std::string& bytes, std::size_t scrollback,
                        std::span<const marlinth::config::Trigger> triggers = {}) {
  marlinth::vt::TerminalOptions options;
  options.scrollback = scrollback;
  VtTerminal terminal({kRows, kCols, 0, 0}, options);
  if (!triggers.empty()) terminal.set_triggers(triggers);
  FeedOutput out;
  for (std::size_t i = 0; i < bytes.size(); i += kChunk) {
    terminal.feed(std::string_view(bytes).substr(i, kChunk), out);
    out = {};
  }
  return terminal;
}

struct SearchCase {
  const char* name;
  const char* pattern;
  bool regex;
};
// Patterns that match a few thousand lines, below the cap on matches, so
// both sides read everything.
constexpr SearchCase kSearches[] = {{"literal", "kernel buffer", false},
                                    {"regex", "sock[a-z]+ (th|me)[a-z]+", true}};

void search_scrollback(benchmark::State& state, const VtTerminal* terminal,
                       const SearchCase* test) {
  std::size_t matches = 0;
  for (auto _ : state) {
    marlinth::vt::TextCache cache;
    cache.refresh(terminal->engine());
    const auto lines = cache.snapshot(terminal->engine());
    const auto result = VtTerminal::search(lines, {test->pattern, test->regex, true});
    matches = std::get<marlinth::vt::SearchMatches>(result).matches.size();
  }
  state.counters["matches"] = static_cast<double>(matches);
}

void grep_file(benchmark::State& state, const std::string* file, const SearchCase* test) {
  std::string count;
  for (auto _ : state) {
    marlinth::test_support::ChildProcess grep(
        "/usr/bin/grep", {"-c", test->regex ? "-E" : "-F", "-e", test->pattern, *file});
    count = grep.read_line().value_or("");
    (void)grep.wait_exit();
  }
  state.counters["lines"] = std::stod(count.empty() ? "0" : count);
}

std::vector<marlinth::config::Trigger> typical_triggers() {
  const char* patterns[] = {"error",
                            "warning",
                            "FAILED",
                            "panic",
                            "\\bTODO\\b",
                            "segfault",
                            "[0-9]+ tests? failed",
                            "Traceback",
                            "exception",
                            "fatal",
                            "denied",
                            "timed? ?out",
                            "deprecated",
                            "undefined reference",
                            "No such file",
                            "assert",
                            "core dumped",
                            "Killed",
                            "refused",
                            "leak"};
  std::vector<marlinth::config::Trigger> triggers;
  for (const char* pattern : patterns)
    triggers.push_back({"", pattern, marlinth::config::TriggerTint::Danger, false});
  return triggers;
}

void feed_with_triggers(benchmark::State& state, const std::string* bytes,
                        const std::vector<marlinth::config::Trigger>* triggers) {
  for (auto _ : state) {
    auto terminal = fed_terminal(*bytes, 1000, *triggers);
    benchmark::DoNotOptimize(terminal.engine().cursor());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes->size()));
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = marlinth::bench::corpora_dir(argc, argv);
  if (!dir) return 2;
  const std::string ascii =
      first_lines(marlinth::bench::read_corpus(*dir + "/a_ascii.txt"), kSearchedLines);
  static const std::string sgr =
      marlinth::bench::as_tty_output(marlinth::bench::read_corpus(*dir + "/b_sgr.txt"));
  if (ascii.empty() || sgr.empty()) {
    std::fprintf(stderr, "missing a_ascii.txt or b_sgr.txt in %s\n", dir->c_str());
    return 1;
  }
  static const std::string file = (std::filesystem::temp_directory_path() /
                                   ("bench-search-" + std::to_string(::getpid()) + ".txt"))
                                      .string();
  std::ofstream(file, std::ios::binary) << ascii;
  // Long lines wrap, so the scrollback needs room for more rows than lines.
  static const VtTerminal terminal =
      fed_terminal(marlinth::bench::as_tty_output(ascii), 4 * kSearchedLines);
  static const auto triggers = typical_triggers();
  static const std::vector<marlinth::config::Trigger> none;

  for (const auto& test : kSearches) {
    const std::string name = test.name;
    benchmark::RegisterBenchmark(("search/scrollback/" + name).c_str(), search_scrollback,
                                 &terminal, &test)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("search/grep/" + name).c_str(), grep_file, &file, &test)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("triggers/none", feed_with_triggers, &sgr, &none)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("triggers/20", feed_with_triggers, &sgr, &triggers)
      ->Unit(benchmark::kMillisecond);

  const int status = marlinth::bench::run_benchmarks(argc, argv);
  std::filesystem::remove(file);
  return status;
}
