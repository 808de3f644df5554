// Parsing a 1 MiB settings-like document, side by side with toml++ on the
// same bytes. Ours keeps comments, layout, written forms and spans that
// toml++ drops; the goal is still to be at least 1.5 times as fast.
//
// For instructions per byte, run the single-iteration variants under
// callgrind with collection limited to the parse call (one line each):
//   valgrind --tool=callgrind --toggle-collect='marlinth::toml::parse*'
//     bench_toml_parse --benchmark_filter=Once/Marlinth
//   valgrind --tool=callgrind --toggle-collect='toml::*::parse*'
//     bench_toml_parse --benchmark_filter=Once/TomlPlusPlus
#include <benchmark/benchmark.h>

#include <string>

#include <toml++/toml.h>

#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace {

// TOML 1.0 only, so both readers take it: headers, dotted keys, arrays of
// tables, strings with escapes, comments, numbers, booleans, arrays and
// inline tables, in the proportions of a large settings file.
std::string settings_document(size_t target_size) {
  std::string out = "# Generated settings\ninclude = [\"base.toml\", \"local.toml\"]\n\n";
  for (size_t n = 0; out.size() < target_size; ++n) {
    std::string i = std::to_string(n);
    out += "# Section " + i + ": appearance and behaviour\n";
    out += "[section_" + i + "]\n";
    out += "theme = \"lamplight-" + i + "\"  # the theme\n";
    out += "font.family = \"JetBrains Mono\"\n";
    out += "font.size = 13.5\n";
    out += "columns = " + std::to_string(80 + n % 100) + "\n";
    out += "opacity = 0.95\n";
    out += "blink = true\n";
    out += "mask = 0x" + std::to_string(1000 + n) + "\n";
    out += "title = \"tab \\\"" + i + "\\\"\\twith\\nescapes \\u00e9\"\n";
    out += "path = 'C:\\Users\\me\\" + i + "'\n";
    out += "skip = [\"xterm\", \"screen\", \"tmux-256color\"]\n";
    out += "padding = { x = 4, y = 2 }\n";
    out += "\n[[section_" + i + ".profiles]]\n";
    out += "name = \"profile " + i + "\"\n";
    out += "command = \"/bin/bash\"\n";
    out += "args = [\n    \"-l\",\n    \"-i\",\n]\n";
    out += "env = { TERM = \"xterm-256color\", LANG = \"en_US.UTF-8\" }\n";
    out += "\n[[section_" + i + ".profiles]]\n";
    out += "name = \"\"\"multi\nline " + i + "\"\"\"\n";
    out += "started = 1979-05-27T07:32:00Z\n";
    out += "weights = [1, 2, 3, 4, 5, 6, 7, 8]\n\n";
  }
  return out;
}

const std::string& document() {
  static const std::string text = settings_document(1 << 20);
  return text;
}

void BM_ParseMarlinth(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    auto parsed = marlinth::toml::parse(text);
    if (!parsed) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["document_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseMarlinth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseMarlinth)->Name("Once/Marlinth")->Iterations(1);

void BM_ParseTomlPlusPlus(benchmark::State& state) {
  const std::string& text = document();
  for (auto _ : state) {
    ::toml::table parsed = ::toml::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseTomlPlusPlus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTomlPlusPlus)->Name("Once/TomlPlusPlus")->Iterations(1);

// Writing back what was parsed: the cost of an edit's save.
void BM_WriteMarlinth(benchmark::State& state) {
  const std::string& text = document();
  auto parsed = marlinth::toml::parse(text);
  for (auto _ : state) {
    std::string written = marlinth::toml::to_string(*parsed);
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteMarlinth)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
