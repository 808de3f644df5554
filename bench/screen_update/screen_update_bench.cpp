// How many screen updates per second a session host can build for one client
// (the diff against the client's last screen), build and encode as the event
// it sends, apply on the client side, and
// store in the instant-replay ring (diff plus row packing), for a typical and
// a very large terminal, when output scrolls by one line and when every cell
// changes (a full-screen program redrawing). Screens come as a session host
// shares them: each a new screen with its rows' change stamps, so rows that
// only moved are not compared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "core/replay.hpp"
#include "core/screen_update.hpp"
#include "ipc/session/events.hpp"

namespace {

using namespace marlinth::core;

enum class Change { Scroll = 0, Full = 1 };

Row random_row(std::mt19937& rng, uint16_t cols) {
  Row row = blank_row(cols);
  for (auto& cell : row.cells) {
    cell.ch = U'!' + rng() % 90;
    if (rng() % 8 == 0) cell.fg = CellColor::indexed(static_cast<uint8_t>(rng() % 16));
  }
  return row;
}

Screen random_screen(std::mt19937& rng, uint16_t rows, uint16_t cols) {
  Screen s = blank_screen({rows, cols, 8, 16});
  for (auto& row : s.rows) row = random_row(rng, cols);
  s.top_line = 1000;
  return s;
}

// Produces the next screen of the chosen kind of change.
class ScreenSource {
 public:
  ScreenSource(uint16_t rows, uint16_t cols, Change change)
      : change_(change),
        rng_(42),
        a_(stamped(random_screen(rng_, rows, cols))),
        b_(stamped(random_screen(rng_, rows, cols))) {
    for (int i = 0; i < 32; ++i) fresh_rows_.push_back(random_row(rng_, cols));
  }

  ScreenRef next() {
    if (change_ == Change::Full) {
      flip_ = !flip_;
      return flip_ ? b_ : a_;
    }
    // One line of output: everything moves up, one new row at the bottom.
    SharedScreen s = *a_;
    std::rotate(s.screen.rows.begin(), s.screen.rows.begin() + 1, s.screen.rows.end());
    std::rotate(s.row_stamps.begin(), s.row_stamps.begin() + 1, s.row_stamps.end());
    s.screen.rows.back() = fresh_rows_[next_row_++ % fresh_rows_.size()];
    s.row_stamps.back() = ++last_stamp_;
    ++s.screen.top_line;
    a_ = std::make_shared<const SharedScreen>(std::move(s));
    return a_;
  }

 private:
  ScreenRef stamped(Screen screen) {
    SharedScreen s{std::move(screen), {}};
    for (size_t i = 0; i < s.screen.rows.size(); ++i) s.row_stamps.push_back(++last_stamp_);
    return std::make_shared<const SharedScreen>(std::move(s));
  }

  Change change_;
  std::mt19937 rng_;
  uint64_t last_stamp_ = 0;
  ScreenRef a_, b_;
  std::vector<Row> fresh_rows_;
  size_t next_row_ = 0;
  bool flip_ = false;
};

void set_rate(benchmark::State& state) {
  state.counters["updates/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Diff(benchmark::State& state) {
  ScreenSource source(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)),
                      static_cast<Change>(state.range(2)));
  UpdateState client;
  screen_update(client, source.next());
  for (auto _ : state) {
    ScreenUpdate u = screen_update(client, source.next());
    benchmark::DoNotOptimize(u);
  }
  set_rate(state);
}

void BM_DiffAndEncode(benchmark::State& state) {
  ScreenSource source(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)),
                      static_cast<Change>(state.range(2)));
  UpdateState client;
  screen_update(client, source.next());
  size_t bytes = 0;
  for (auto _ : state) {
    const marlinth::ipc::session::SessionEvent event =
        marlinth::ipc::session::event::Update{screen_update(client, source.next())};
    auto body = marlinth::ipc::session::encode_session_event(event);
    if (!body) {
      state.SkipWithError("an update could not be encoded");
      break;
    }
    bytes += body->size();
  }
  set_rate(state);
  state.counters["bytes/update"] =
      static_cast<double>(bytes) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
}

void BM_DiffAndApply(benchmark::State& state) {
  ScreenSource source(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)),
                      static_cast<Change>(state.range(2)));
  UpdateState host;
  std::optional<ShownScreen> client;
  (void)apply_update(client, screen_update(host, source.next()));
  for (auto _ : state) {
    auto status = apply_update(client, screen_update(host, source.next()));
    benchmark::DoNotOptimize(status);
  }
  set_rate(state);
}

void BM_ReplayPush(benchmark::State& state) {
  ScreenSource source(static_cast<uint16_t>(state.range(0)), static_cast<uint16_t>(state.range(1)),
                      static_cast<Change>(state.range(2)));
  ReplayRing ring;
  uint64_t time = 1;
  for (auto _ : state) {
    SharedUpdates updates(source.next());
    benchmark::DoNotOptimize(replay_push(ring, updates, time++));
  }
  set_rate(state);
  state.counters["frames"] = static_cast<double>(ring.frames.size());
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"rows", "cols", "full"});
  for (auto [rows, cols] : {std::pair{24, 80}, std::pair{120, 400}}) {
    for (auto change : {Change::Scroll, Change::Full}) {
      b->Args({rows, cols, static_cast<int64_t>(change)});
    }
  }
}

BENCHMARK(BM_Diff)->Apply(sizes);
BENCHMARK(BM_DiffAndEncode)->Apply(sizes);
BENCHMARK(BM_DiffAndApply)->Apply(sizes);
BENCHMARK(BM_ReplayPush)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
