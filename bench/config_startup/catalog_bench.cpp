// What a program pays for its settings at start-up: building the settings
// catalog (the schema and the defaults' TOML form, walked together) and
// reading a typical settings file. Together they should stay under 2 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "config/catalog/catalog.hpp"
#include "config/read/read_entry.hpp"
#include "config/settings/config.hpp"

namespace {

using marlinth::config::Config;

std::string fixture(const char* name) {
  std::ifstream in(std::string(CONFIG_STARTUP_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A process builds its catalog once and never frees it, so freeing the
// result is kept out of the time.
void BM_BuildCatalog(benchmark::State& state) {
  for (auto _ : state) {
    auto built = std::make_unique<marlinth::config::Catalog>(marlinth::config::build_catalog());
    benchmark::DoNotOptimize(built->entries.data());
    state.PauseTiming();
    built.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildCatalog)->Unit(benchmark::kMicrosecond);

void BM_ReadTypicalSettingsFile(benchmark::State& state) {
  const std::string text = fixture("config.toml");
  if (text.empty() || !marlinth::config::read_entry<Config>(text)) {
    state.SkipWithError("config.toml is missing or does not read");
    return;
  }
  for (auto _ : state) {
    auto config = marlinth::config::read_entry<Config>(text);
    benchmark::DoNotOptimize(config);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadTypicalSettingsFile)->Unit(benchmark::kMicrosecond);

}  // namespace
