// A whole load of the settings as every program does it at start-up: the
// typical settings file beside this benchmark, with one include, read from
// real files (themes folder scan, file layers, value and entry checks, the
// merged read). The goal is under 2 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/catalog/catalog.hpp"
#include "config/load/loader.hpp"

namespace {

namespace fs = std::filesystem;
using namespace marlinth::config;

std::string fixture_text(const char* name) {
  std::ifstream in(std::string(CONFIG_STARTUP_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void BM_LoadTypicalSettingsWithInclude(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "marlinth-load-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const fs::path root = pattern;
  const std::string typical = fixture_text("config.toml");
  write(root / "config.toml", "include = [\"extra.toml\"]\n" + typical);
  write(root / "extra.toml",
        "[tabs]\nreopen_seconds = 30\n\n[[snippets]]\nname = \"build\"\ncommand = \"make -j8\"\n");
  const LoadRequest request{root / "config.toml", PolicySource::off(), SafeMode::Off};

  // The catalog is built once per process, before any load.
  benchmark::DoNotOptimize(catalog().entries.data());
  const LoadedConfig first = load_config(request);
  if (typical.empty() || !first.problems.empty()) {
    state.SkipWithError(typical.empty() ? "config.toml is missing"
                                        : to_string(first.problems.front()).c_str());
  } else {
    for (auto _ : state) {
      LoadedConfig loaded = load_config(request);
      benchmark::DoNotOptimize(loaded.config.font.size);
    }
  }
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_LoadTypicalSettingsWithInclude)->Unit(benchmark::kMicrosecond);

}  // namespace
