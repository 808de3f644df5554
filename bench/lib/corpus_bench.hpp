#pragma once
// What the Google Benchmark programs over the shared corpora have in common:
// the corpora folder as the first argument, the files as a tty shows them,
// and the remaining arguments handed to Google Benchmark.
//
// The corpora come from bench/lib/gen_corpora.py with LF line endings; a tty's output
// processing turns LF into CRLF, so the programs feed that.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace marlinth::bench {

// The corpora folder, or none (with the usage printed) when it is missing.
inline std::optional<std::string> corpora_dir(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: %s CORPORA_DIR [benchmark flags]\n", argv[0]);
    return std::nullopt;
  }
  return std::string(argv[1]);
}

// The file's bytes; empty when it cannot be read.
inline std::string read_corpus(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// LF becomes CRLF.
inline std::string as_tty_output(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

// Runs the registered benchmarks with the arguments after the corpora folder.
inline int run_benchmarks(int argc, char** argv) {
  int bench_argc = argc - 1;
  std::vector<char*> bench_argv{argv[0]};
  for (int i = 2; i < argc; ++i) bench_argv.push_back(argv[i]);
  benchmark::Initialize(&bench_argc, bench_argv.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace marlinth::bench
