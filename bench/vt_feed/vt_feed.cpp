// Feeds the shared terminal corpora through our engine and through libvterm
// (screen layer on) at 80x24, in the same chunks, and prints MB/s for both and
// their ratio; with --memory, the bytes each scrollback row costs.
//
// usage: bench_vt_feed CORPORA_DIR [--only a|b|c|d] [--engine ours|vterm]
//                      [--limit BYTES] [--repeat N] [--memory]
// The corpora come from bench/lib/gen_corpora.py (LF line endings); LF becomes CRLF
// before timing, as a tty's output processing does. Under callgrind
// (--collect-atstart=no) only the feeding itself is collected. Speeds are
// measured in the feeding thread's CPU time.

#include <malloc.h>
#include <valgrind/callgrind.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vt/engine/terminal.hpp"

namespace {

using marlinth::vt::engine::ColumnCount;
using marlinth::vt::engine::RowCount;
using marlinth::vt::engine::Terminal;
using marlinth::vt::engine::TerminalOptions;

constexpr std::size_t kChunk = 4096;  // what one read from a pty typically returns
constexpr int kRows = 24;
constexpr int kCols = 80;

const char* const kNames[] = {"a_plain_ascii", "b_sgr_heavy", "c_cjk_emoji", "d_tui_redraw"};
const char* const kFiles[] = {"a_ascii.txt", "b_sgr.txt", "c_unicode.txt", "d_tui.txt"};

std::string load_crlf(const std::string& path, std::size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string raw = ss.str();
  std::string out;
  out.reserve(raw.size() + raw.size() / 32);
  for (char c : raw) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
    if (limit && out.size() >= limit) break;
  }
  return out;
}

// The feeding thread's CPU time: on a shared machine wall time also counts the
// time other programs held the CPU, which swings far more than the work does.
double thread_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double seconds_since(double start) {
  return thread_seconds() - start;
}

double feed_ours(const std::string& data) {
  TerminalOptions options;
  options.scrollback = 1000;
  Terminal t(RowCount{kRows}, ColumnCount{kCols}, options);
  const double start = thread_seconds();
  CALLGRIND_TOGGLE_COLLECT;
  for (std::size_t i = 0; i < data.size(); i += kChunk) {
    t.feed(std::string_view(data).substr(i, kChunk));
  }
  CALLGRIND_TOGGLE_COLLECT;
  return seconds_since(start);
}

double feed_vterm(const std::string& data) {
  VTerm* vt = vterm_new(kRows, kCols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_reset(screen, 1);
  const double start = thread_seconds();
  CALLGRIND_TOGGLE_COLLECT;
  for (std::size_t i = 0; i < data.size(); i += kChunk) {
    vterm_input_write(vt, data.data() + i, std::min(kChunk, data.size() - i));
  }
  CALLGRIND_TOGGLE_COLLECT;
  const double s = seconds_since(start);
  vterm_free(vt);
  return s;
}

// Heap bytes per scrollback row after 100,000 lines of a corpus.
void memory(const std::string& dir, int corpus) {
  const std::string data = load_crlf(dir + "/" + kFiles[corpus], 0);
  std::size_t end = 0;
  for (int lines = 0; lines < 100000 && end < data.size(); ++end) {
    if (data[end] == '\n') ++lines;
  }
  malloc_trim(0);
  const std::size_t before = mallinfo2().uordblks;
  {
    TerminalOptions options;
    options.scrollback = 100000;
    auto t = std::make_unique<Terminal>(RowCount{kRows}, ColumnCount{kCols}, options);
    for (std::size_t i = 0; i < end; i += kChunk)
      t->feed(std::string_view(data).substr(i, std::min(kChunk, end - i)));
    const std::size_t after = mallinfo2().uordblks;
    std::printf("%-14s bytes per history row: %.1f (%zu rows)\n", kNames[corpus],
                static_cast<double>(after - before) / static_cast<double>(t->history()),
                t->history());
  }
}

// The median of the passes' times; 0 when there were none.
double median(std::vector<double> seconds) {
  if (seconds.empty()) return 0;
  const auto middle = seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2);
  std::nth_element(seconds.begin(), middle, seconds.end());
  return *middle;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: %s CORPORA_DIR [--only a|b|c|d] [--engine ours|vterm] [--limit BYTES] [--repeat N] "
        "[--memory]\n",
        argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  int only = -1;
  std::string engine;
  std::size_t limit = 0;
  bool mem = false;
  int repeat = 1;
  for (int i = 2; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
      only = argv[++i][0] - 'a';
    else if (!std::strcmp(argv[i], "--engine") && i + 1 < argc)
      engine = argv[++i];
    else if (!std::strcmp(argv[i], "--limit") && i + 1 < argc)
      limit = std::stoull(argv[++i]);
    else if (!std::strcmp(argv[i], "--memory"))
      mem = true;
    else if (!std::strcmp(argv[i], "--repeat") && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
  }
  if (mem) {
    memory(dir, 0);
    memory(dir, 1);
    return 0;
  }
  for (int c = 0; c < 4; ++c) {
    if (only >= 0 && c != only) continue;
    const std::string data = load_crlf(dir + "/" + kFiles[c], limit);
    if (data.empty()) {
      std::fprintf(stderr, "missing corpus %s/%s\n", dir.c_str(), kFiles[c]);
      return 1;
    }
    const double mb = static_cast<double>(data.size()) / 1e6;
    // The median of `repeat` passes for each engine, taken in turns, so a
    // burst of load on the machine does not decide the ratio.
    std::vector<double> ours_passes;
    std::vector<double> theirs_passes;
    for (int pass = 0; pass < repeat; ++pass) {
      if (engine != "vterm") ours_passes.push_back(feed_ours(data));
      if (engine != "ours") theirs_passes.push_back(feed_vterm(data));
    }
    const double ours = median(std::move(ours_passes));
    const double theirs = median(std::move(theirs_passes));
    std::printf("%-14s %8.1f MB  ours %8.1f MB/s", kNames[c], mb, ours > 0 ? mb / ours : 0.0);
    if (theirs > 0)
      std::printf("  libvterm %8.1f MB/s  ratio %5.2fx", mb / theirs,
                  ours > 0 ? theirs / ours : 0.0);
    std::printf("\n");
  }
  return 0;
}
