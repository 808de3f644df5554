// Redaction of command output: 1 MB and 10 MB of mixed output (logs, base64,
// long lines, CRLF, some secrets of each kind), 1 MB of output that is
// mostly not ASCII (box drawing, accents, Japanese, emoji with their
// variation selector: every character is looked at) and an adversarial text
// of 10,000 BEGIN markers without END. Side by side with a plain RE2 scan of
// the same 16 patterns that only finds every match and replaces nothing.
// Goals: at least 100 MB/s on one core; at most 1.5 times the plain scan;
// the same time per MB at 1 MB and at 10 MB.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "core/redact.hpp"
#include "core/redaction_patterns.hpp"

namespace {

using namespace marlinth;

std::string mixed_output(size_t target) {
  const std::string base64_line =
      "TWFuIGlzIGRpc3Rpbmd1aXNoZWQsIG5vdCBvbmx5IGJ5IGhpcyByZWFzb24sIGJ1dCBieSB0aGlzIHNpbmd1bGFy";
  std::string out;
  for (size_t n = 0; out.size() < target; ++n) {
    const std::string i = std::to_string(n);
    out +=
        "2026-12-14T07:00:" + i + "Z INFO request " + i + " served in 12 ms path=/api/v1/items\n";
    out += "   Compiling marlinth-core v0.9.14 (/home/u/src/marlinth/core)\r\n";
    out += base64_line + "\n";
    out += std::string(400, 'x') + " a long line of build output " + i + "\n";
    if (n % 50 == 0) {
      out += "Authorization: Bearer abcdefgh12345678" + i + "\n";
      out += "export GITHUB_TOKEN=ghp_abcdefghijklmnopqrstuvwxyz0123456789\n";
      out += "curl https://me:pw" + i + "@example.com/ AKIAIOSFODNN7EXAMPLE\n";
      out += "-----BEGIN RSA PRIVATE KEY-----\nMIIEow" + i + "\n-----END RSA PRIVATE KEY-----\n";
      out += "mysql --password=hunter2 sk-proj-ABCDEFGHIJKLMNOPQRST12 xoxb-1234567890-abc\n";
    }
  }
  return out;
}

std::string unicode_output(size_t target) {
  std::string out;
  for (size_t n = 0; out.size() < target; ++n) {
    const std::string i = std::to_string(n);
    out += "\u2502 \u2714\uFE0F test " + i +
           " passed \u2500\u2500 caf\u00e9 na\u00efve \u2500\u2500\u2500\n";
    out += "\u65e5\u672c\u8a9e\u306e\u30ed\u30b0 " + i +
           " \u4ef6\u3092\u51e6\u7406\u3057\u307e\u3057\u305f\u3002\n";
    out += "   Compiling marlinth-core v0.9.14 (/home/u/src/marlinth/core)\n";
    if (n % 50 == 0) out += "export GITHUB_TOKEN=ghp_abcdefghijklmnopqrstuvwxyz0123456789\n";
  }
  return out;
}

std::string begin_markers(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n";
  return out;
}

void set_bytes(benchmark::State& state, size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void Redact(benchmark::State& state) {
  const std::string text = mixed_output(static_cast<size_t>(state.range(0)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(core::redact(text));
  set_bytes(state, text.size());
}
BENCHMARK(Redact)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void RedactUnicode(benchmark::State& state) {
  const std::string text = unicode_output(static_cast<size_t>(state.range(0)) << 20);
  for (auto _ : state) benchmark::DoNotOptimize(core::redact(text));
  set_bytes(state, text.size());
}
BENCHMARK(RedactUnicode)->Arg(1)->Unit(benchmark::kMillisecond);

// Every match of every pattern, found and dropped: the floor redaction adds
// its work to.
void PlainScan(benchmark::State& state) {
  const std::string text = mixed_output(static_cast<size_t>(state.range(0)) << 20);
  const auto& patterns = core::detail::redaction_patterns();
  for (auto _ : state) {
    size_t found = 0;
    for (const auto& pattern : patterns.list) {
      re2::StringPiece match;
      size_t from = 0;
      while (from < text.size() &&
             pattern.regex->Match(text, from, text.size(), re2::RE2::UNANCHORED, &match, 1)) {
        ++found;
        from = static_cast<size_t>(match.data() - text.data()) + std::max<size_t>(match.size(), 1);
      }
    }
    benchmark::DoNotOptimize(found);
  }
  set_bytes(state, text.size());
}
BENCHMARK(PlainScan)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void RedactBeginWithoutEnd(benchmark::State& state) {
  const std::string text = begin_markers(10000);
  for (auto _ : state) benchmark::DoNotOptimize(core::redact(text));
  set_bytes(state, text.size());
}
BENCHMARK(RedactBeginWithoutEnd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
