// Differential tests against a real terminal: the same bytes go through a
// tmux pane of the same size and through the engine, and the visible text,
// attributes and cursor must agree.
//
// Each case runs its own tmux server on a private socket in a private
// TMUX_TMPDIR. The pane runs `cat` on the case's bytes (with output
// post-processing off, so the bytes arrive unchanged) and then sets the pane
// title to a marker: tmux handles output in order, so once the title shows,
// every byte before it has been played. `capture-pane -e` gives the screen
// with its attributes as escape sequences, which a second engine turns back
// into cells to compare.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/case_name.hpp"
#include "support/vt_diff/dump.hpp"
#include "support/vt_diff/shared_cases.hpp"
#include "wait_for.hpp"

namespace marlinth::vt::engine {
namespace {

namespace fs = std::filesystem;

constexpr auto kDeadline = std::chrono::seconds(60);
constexpr char kMarker[] = "engine-diff-done";

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// One tmux server with one pane of rows × cols.
class TmuxPane {
 public:
  TmuxPane(int rows, int cols) {
    static int counter = 0;
    dir_ = fs::temp_directory_path() /
           ("marlinth-vt-diff-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
    socket_ = dir_.filename().string();
    prefix_ =
        "TMUX_TMPDIR=" + quote(dir_.string()) + " TERM=xterm-256color tmux -L " + socket_ + " ";
    rows_ = rows;
    cols_ = cols;
  }
  ~TmuxPane() {
    run(prefix_ + "kill-server 2>/dev/null");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Plays `bytes` in a new pane and waits until tmux has handled them all.
  ::testing::AssertionResult play(const std::string& bytes) {
    const fs::path input = dir_ / "input.bin";
    std::ofstream(input, std::ios::binary) << bytes << "\x1b]2;" << kMarker << "\x07";
    const std::string pane_command =
        "stty -onlcr; cat " + quote(input.string()) + "; exec sleep 600";
    run(prefix_ + "-f /dev/null new-session -d -x " + std::to_string(cols_) + " -y " +
        std::to_string(rows_) + " " + quote("sh -c " + quote(pane_command)) +
        " \\; set -g window-size manual 2>&1");
    return wait_for_title();
  }

  // The server resizes (and reflows) the pane before the command returns.
  void resize(int rows, int cols) {
    run(prefix_ + "resize-window -x " + std::to_string(cols) + " -y " + std::to_string(rows));
    rows_ = rows;
    cols_ = cols;
  }

  std::string capture() { return run(prefix_ + "capture-pane -p -e -N"); }
  // Scrollback and screen as plain text, wrapped lines kept apart.
  std::string capture_all_text() { return run(prefix_ + "capture-pane -p -S -"); }
  std::pair<int, int> cursor() {
    const std::string out = run(prefix_ + "display -p '#{cursor_y} #{cursor_x}'");
    int r = -1;
    int c = -1;
    std::sscanf(out.c_str(), "%d %d", &r, &c);
    return {r, std::min(c, cols_ - 1)};
  }

 private:
  ::testing::AssertionResult wait_for_title() {
    return test_support::wait_for(
        "tmux to show the marker title",
        [&] {
          return run(prefix_ + "display -p '#{pane_title}' 2>/dev/null") ==
                 std::string(kMarker) + "\n";
        },
        kDeadline, std::chrono::milliseconds(20));
  }

  fs::path dir_;
  std::string socket_;
  std::string prefix_;
  int rows_;
  int cols_;
};

// Plays tmux's capture (attributes carry from line to line) into an engine.
void load_capture(Terminal& t, const std::string& capture) {
  std::size_t start = 0;
  for (int r = 0; r < t.rows().value && start < capture.size(); ++r) {
    const auto nl = capture.find('\n', start);
    const std::string line = capture.substr(start, nl - start);
    t.feed("\x1b[" + std::to_string(r + 1) + ";1H" + line);
    start = nl == std::string::npos ? capture.size() : nl + 1;
  }
}

using vt::testing::DiffCase;

class TmuxDiff : public ::testing::TestWithParam<DiffCase> {};

void expect_same_screen(Terminal& ours, TmuxPane& tmux, const char* name) {
  Terminal theirs(ours.rows(), ours.cols());
  load_capture(theirs, tmux.capture());
  EXPECT_EQ(testing::screen_text(ours), testing::screen_text(theirs)) << name;
  for (int r = 0; r < ours.rows().value; ++r) {
    const Row& a = ours.grid().row(r);
    const Row& b = theirs.grid().row(r);
    // tmux leaves cleared cells out of its capture, so only the cells it
    // printed carry attributes to compare.
    const std::size_t used = b.used_length();
    for (std::size_t c = 0; c < used; ++c) {
      const uint16_t mask = cell_flag::kAttributeMask & ~cell_flag::kHidden;
      EXPECT_EQ(a[c].fg, b[c].fg) << name << " row " << r << " col " << c;
      EXPECT_EQ(a[c].bg, b[c].bg) << name << " row " << r << " col " << c;
      EXPECT_EQ(a[c].flags & mask, b[c].flags & mask) << name << " row " << r << " col " << c;
    }
  }
  const auto [row, col] = tmux.cursor();
  EXPECT_EQ(ours.cursor().row.value, row) << name;
  EXPECT_EQ(ours.cursor().col.value, col) << name;
}

TEST_P(TmuxDiff, SameScreen) {
  const DiffCase& c = GetParam();
  TmuxPane tmux(24, 80);
  ASSERT_TRUE(tmux.play(c.input)) << "tmux did not show the output in time";
  Terminal ours(RowCount{24}, ColumnCount{80});
  ours.feed(c.input);
  expect_same_screen(ours, tmux, c.name);
}

TEST(TmuxDiffReflow, ResizeReflowsLikeTmux) {
  std::string input;
  for (int i = 1; i <= 30; ++i)
    input += "row " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i * 5), 'x') +
             "\r\n";
  input += "prompt$ ";
  for (const auto& [rows, cols] : {std::pair{24, 40}, std::pair{24, 120}, std::pair{10, 60}}) {
    TmuxPane tmux(24, 80);
    ASSERT_TRUE(tmux.play(input));
    Terminal ours(RowCount{24}, ColumnCount{80});
    ours.feed(input);
    tmux.resize(rows, cols);
    ours.resize(RowCount{rows}, ColumnCount{cols});
    const std::string name = "resized to " + std::to_string(rows) + "x" + std::to_string(cols);
    expect_same_screen(ours, tmux, name.c_str());
    std::string theirs = tmux.capture_all_text();
    while (!theirs.empty() && theirs.back() == '\n') theirs.pop_back();
    EXPECT_EQ(testing::all_text(ours), theirs) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TmuxDiff, ::testing::ValuesIn(vt::testing::shared_diff_cases()),
                         test_support::CaseName());

}  // namespace
}  // namespace marlinth::vt::engine
