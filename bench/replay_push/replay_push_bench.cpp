// What keeping the instant replay costs a session host next to what it
// already does for a client, on the shared corpora at 80x24.
//
// push_vs_update: each screen change goes into a terminal untimed; then, as
// a turn of the session host does, the live snapshot is taken once (only
// changed rows drawn again), one client's update of it is built and encoded,
// and the replay push of the same screen is made, sharing the client's diff.
// The three are timed one after the other, so all see the same changes and
// the same machine load: push/update is what the replay adds to a turn next
// to what one client costs. A change is one redraw of the full-screen corpus,
// one line of the plain corpus, or one 4096-byte read of it. Goal:
// push/update at most 0.5.
//
// ring_memory: ten minutes of full-screen redraws, one every 50 ms (the
// times are made up, not waited for), pushed into the default 16 MiB ring.
// Counted bytes are what the ring believes it holds; the heap is what the
// allocator hands out for it (the main arena's in-use bytes before and after
// the ring is freed). The asciicast is the same output kept the way a
// recorder keeps it: each write one JSON-escaped output event. Goals: heap
// at most 1.1x the counted bytes, counted bytes within the budget, bytes per
// replayed minute at most the asciicast's.
//
// usage: bench_replay_push CORPORA_DIR [benchmark flags]

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/cast.hpp"
#include "core/replay.hpp"
#include "core/screen_update.hpp"
#include "corpus_bench.hpp"
#include "ipc/session/events.hpp"
#include "vt/vt_terminal.hpp"

namespace {

using namespace marlinth;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kRows = 24;
constexpr uint16_t kCols = 80;
constexpr size_t kRead = 4096;                    // what one read from a pty typically returns
constexpr uint64_t kRedrawMs = 50;                // one redraw per replay interval
constexpr uint64_t kMemoryMinutes = 10;           // the simulated run of ring_memory
constexpr uint64_t kStartMs = 1'800'000'000'000;  // any wall-clock time
constexpr std::string_view kRedrawStart = "\x1b[?25l";  // every redraw of corpus (d) opens so

enum class Unit { Redraw, Line, Read };

// Hands out the corpus one change at a time, starting over at its end.
class ChangeSource {
 public:
  ChangeSource(const std::string& data, Unit unit) : data_(data), unit_(unit) {}

  std::string_view next() {
    if (at_ >= data_.size()) at_ = 0;
    size_t end = std::min(at_ + kRead, data_.size());
    if (unit_ == Unit::Line) {
      end = data_.find('\n', at_);
      end = end == std::string_view::npos ? data_.size() : end + 1;
    } else if (unit_ == Unit::Redraw) {
      end = data_.find(kRedrawStart, at_ + 1);
      if (end == std::string_view::npos) end = data_.size();
    }
    const std::string_view change = data_.substr(at_, end - at_);
    at_ = end;
    return change;
  }

 private:
  std::string_view data_;
  Unit unit_;
  size_t at_ = 0;
};

vt::VtTerminal make_terminal() {
  vt::TerminalOptions options;
  options.scrollback = 1000;
  return vt::VtTerminal({kRows, kCols, 0, 0}, options);
}

void feed(vt::VtTerminal& terminal, std::string_view change) {
  vt::FeedOutput out;
  terminal.feed(change, out);
}

double ns(Clock::duration d) {
  return std::chrono::duration<double, std::nano>(d).count();
}

struct PushVsUpdate {
  const std::string* data;
  Unit unit;
};

void push_vs_update(benchmark::State& state, PushVsUpdate args) {
  ChangeSource source(*args.data, args.unit);
  vt::VtTerminal terminal = make_terminal();
  core::ReplayRing ring;
  core::UpdateState client;
  uint64_t time = kStartMs;
  double push_ns = 0;
  double snapshot_ns = 0;
  double update_ns = 0;
  for (auto _ : state) {
    feed(terminal, source.next());
    const auto start = Clock::now();
    core::SharedUpdates updates(terminal.live_snapshot(0));
    const auto snapped = Clock::now();
    const ipc::session::SessionEvent event = ipc::session::event::Update{updates.update(client)};
    auto body = ipc::session::encode_session_event(event);
    const auto updated = Clock::now();
    benchmark::DoNotOptimize(core::replay_push(ring, updates, time += kRedrawMs));
    const auto pushed = Clock::now();
    if (!body) {
      state.SkipWithError("an update could not be encoded");
      break;
    }
    benchmark::DoNotOptimize(body);
    snapshot_ns += ns(snapped - start);
    update_ns += ns(updated - snapped);
    push_ns += ns(pushed - updated);
    state.SetIterationTime(std::chrono::duration<double>(pushed - start).count());
  }
  const auto changes = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["push_us"] = push_ns / changes / 1000;
  state.counters["snapshot_us"] = snapshot_ns / changes / 1000;
  state.counters["update_us"] = update_ns / changes / 1000;
  state.counters["push/update"] = update_ns > 0 ? push_ns / update_ns : 0;
}

// Bytes the allocator has handed out and not had back (main arena and
// mapped chunks).
double heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

// The size of one output event of an asciicast whose recording started at 0.
size_t cast_event_bytes(uint64_t since_start_ms, std::string_view output) {
  return fmt::formatted_size("[{:.6f}, \"o\", {}]\n", static_cast<double>(since_start_ms) / 1000,
                             core::json_string(output));
}

void ring_memory(benchmark::State& state, const std::string* data) {
  constexpr uint64_t kRedraws = kMemoryMinutes * 60'000 / kRedrawMs;
  for (auto _ : state) {
    ChangeSource source(*data, Unit::Redraw);
    vt::VtTerminal terminal = make_terminal();
    auto ring = std::make_unique<core::ReplayRing>();
    double cast_bytes = 0;
    for (uint64_t i = 0; i < kRedraws; ++i) {
      const std::string_view change = source.next();
      feed(terminal, change);
      cast_bytes += static_cast<double>(cast_event_bytes(i * kRedrawMs, change));
      core::SharedUpdates updates(terminal.live_snapshot(0));
      core::replay_push(*ring, updates, kStartMs + i * kRedrawMs);
    }
    const double counted = static_cast<double>(ring->bytes);
    const double minutes_kept = ring->frames.empty()
                                    ? 0
                                    : static_cast<double>(ring->frames.back().time -
                                                          ring->frames.front().time + kRedrawMs) /
                                          60'000;
    const double frames = static_cast<double>(ring->frames.size());
    const double budget = static_cast<double>(ring->budget);
    const double with_ring = heap_in_use();
    ring.reset();
    const double heap = with_ring - heap_in_use();

    const double per_minute = minutes_kept > 0 ? counted / minutes_kept : 0;
    const double cast_per_minute = cast_bytes / static_cast<double>(kMemoryMinutes);
    state.counters["frames_kept"] = frames;
    state.counters["minutes_kept"] = minutes_kept;
    state.counters["counted_MiB"] = counted / (1 << 20);
    state.counters["within_budget"] = counted <= budget ? 1 : 0;
    state.counters["heap/counted"] = counted > 0 ? heap / counted : 0;
    state.counters["ring_B/min"] = per_minute;
    state.counters["cast_B/min"] = cast_per_minute;
    state.counters["ring/cast"] = cast_per_minute > 0 ? per_minute / cast_per_minute : 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = bench::corpora_dir(argc, argv);
  if (!dir) return 2;
  static const std::string plain = bench::as_tty_output(bench::read_corpus(*dir + "/a_ascii.txt"));
  static const std::string redraws = bench::as_tty_output(bench::read_corpus(*dir + "/d_tui.txt"));
  if (plain.empty() || redraws.empty()) {
    std::fprintf(stderr, "missing a_ascii.txt or d_tui.txt in %s\n", dir->c_str());
    return 1;
  }
  benchmark::RegisterBenchmark("push_vs_update/a_plain_line", push_vs_update,
                               PushVsUpdate{&plain, Unit::Line})
      ->UseManualTime();
  benchmark::RegisterBenchmark("push_vs_update/a_plain_read", push_vs_update,
                               PushVsUpdate{&plain, Unit::Read})
      ->UseManualTime();
  benchmark::RegisterBenchmark("push_vs_update/d_tui_redraw", push_vs_update,
                               PushVsUpdate{&redraws, Unit::Redraw})
      ->UseManualTime();
  benchmark::RegisterBenchmark("ring_memory/d_tui_redraw", ring_memory, &redraws)
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return bench::run_benchmarks(argc, argv);
}
