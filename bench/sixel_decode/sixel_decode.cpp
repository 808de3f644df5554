// Decoding sixel images: ours next to libsixel's `sixel_decode_raw`, on the
// same img2sixel output of ImageMagick images made in a temporary folder at
// start (a 1920x1080 plasma and a 4000x3000 photo). Both are given the whole
// DCS string; ours takes its parameters and data apart as the pre-scanner
// does. libsixel stops at palette indices, ours goes on to RGBA. Goal: at
// least 1.5 times libsixel's MB/s; the ratios printed at the end, from the
// same run, are the figures that matter.
//
// usage: bench_sixel_decode [benchmark flags]; needs convert and img2sixel.

#include <benchmark/benchmark.h>
#include <sixel.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "times_reporter.hpp"
#include "vt/images/sixel.hpp"

namespace {

using marlinth::test_support::ChildProcess;

struct Picture {
  const char* name;
  const char* make_png;  // writes in.png in the current folder
};

constexpr Picture kPictures[] = {
    {"plasma_1920x1080", "convert -size 1920x1080 -seed 1 plasma:fractal -depth 8 in.png"},
    {"photo_4000x3000", "convert rose: -resize '4000x3000!' -depth 8 in.png"},
};

// The img2sixel output of the picture, or empty when a program failed.
std::string make_sixel(const std::filesystem::path& folder, const Picture& picture) {
  ChildProcess child("/bin/bash", {"-c", "cd " + folder.string() + " && " + picture.make_png +
                                             " && img2sixel -o out.six in.png"});
  const std::string errors = child.read_stderr();
  const auto status = child.wait_exit();
  if (!status || *status != 0) {
    std::fprintf(stderr, "%s: %s\n", picture.name, errors.c_str());
    return {};
  }
  std::ifstream in(folder / "out.six", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void ours(benchmark::State& state, const std::string* sixel) {
  for (auto _ : state) {
    // The pre-scanner's part: the parameters and the data between q and ST.
    const std::size_t q = sixel->find('q');
    const std::size_t end = sixel->rfind("\x1b\\");
    std::size_t at = 2;
    const auto numbers =
        marlinth::vt::images::parse_sixel_numbers(std::string_view(*sixel).substr(0, q), at);
    std::vector<uint16_t> params;
    for (std::size_t i = 0; i < std::min(numbers.count, marlinth::vt::images::kKeptSixelNumbers);
         ++i) {
      params.push_back(static_cast<uint16_t>(numbers.values[i]));
    }
    auto image = marlinth::vt::images::decode_sixel(
        params, std::string_view(*sixel).substr(q + 1, end - q - 1));
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sixel->size()));
}

void theirs(benchmark::State& state, const std::string* sixel) {
  sixel_allocator_t* allocator = nullptr;
  if (SIXEL_FAILED(sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr))) {
    state.SkipWithError("no libsixel allocator");
    return;
  }
  std::string input = *sixel;  // libsixel takes it as writable
  for (auto _ : state) {
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int width = 0;
    int height = 0;
    int colors = 0;
    const auto status = sixel_decode_raw(reinterpret_cast<unsigned char*>(input.data()),
                                         static_cast<int>(input.size()), &pixels, &width, &height,
                                         &palette, &colors, allocator);
    if (SIXEL_FAILED(status)) {
      state.SkipWithError("libsixel failed");
      break;
    }
    benchmark::DoNotOptimize(pixels);
    sixel_allocator_free(allocator, pixels);
    sixel_allocator_free(allocator, palette);
  }
  sixel_allocator_unref(allocator);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sixel->size()));
}

// Our MB/s as a multiple of libsixel's, per picture.
void print_ratios(marlinth::bench::RunTimes& times) {
  for (const auto& picture : kPictures) {
    const std::string mine = std::string("sixel/ours/") + picture.name;
    const std::string other = std::string("sixel/libsixel/") + picture.name;
    if (times.count(mine) && times.count(other) && times[mine] > 0) {
      std::printf("%-32s %.2fx libsixel's MB/s (goal 1.5x)\n", picture.name,
                  times[other] / times[mine]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("bench-sixel-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  static std::vector<std::string> sixels;
  for (const auto& picture : kPictures) sixels.push_back(make_sixel(folder, picture));
  std::filesystem::remove_all(folder);
  for (std::size_t i = 0; i < sixels.size(); ++i) {
    if (sixels[i].empty()) return 1;
    const std::string name = kPictures[i].name;
    benchmark::RegisterBenchmark(("sixel/ours/" + name).c_str(), ours, &sixels[i])
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("sixel/libsixel/" + name).c_str(), theirs, &sixels[i])
        ->Unit(benchmark::kMillisecond);
  }
  marlinth::bench::TimesReporter reporter(print_ratios);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
