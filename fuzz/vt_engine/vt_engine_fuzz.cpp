// Arbitrary program output at arbitrary sizes, with resizes, option changes
// and forced ends of synchronized updates in between. The byte 0xFE starts a
// control record: the next byte picks an action and the two after it its
// arguments. Checks: no crash or sanitizer report, the cursor stays inside the
// screen, line counts only grow, through output and resizes alike, history
// stays within its limit, each row's used length is where its blanks begin.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vt/engine/terminal.hpp"

using namespace marlinth::vt::engine;

namespace {

class Sink : public Listener {
 public:
  void on_event(Event e) override {
    // Exercise the answer callbacks too.
    if (auto* c = std::get_if<ClipboardLoad>(&e)) (void)c->answer("text");
    if (auto* c = std::get_if<ColorRequest>(&e)) (void)c->answer(Rgb{1, 2, 3});
    if (auto* c = std::get_if<TextAreaSizeRequest>(&e)) (void)c->answer({24, 80, 10, 20});
  }
};

void check(const Terminal& t) {
  const CursorPosition c = t.cursor();
  if (c.row < RowIndex{0} || c.row > last_row(t.rows()) || c.col < ColumnIndex{0} ||
      c.col > last_column(t.cols()))
    std::abort();
  if (t.normal_grid().history() > t.options().scrollback) std::abort();
  if (t.grid().rows() != t.rows() || t.grid().cols() != t.cols()) std::abort();
  for (int r = 0; r < t.rows().value; ++r) {
    const Row& row = t.grid().row(r);
    if (row.size() != static_cast<std::size_t>(t.cols().value)) std::abort();
    // Rows skip blanking what they know is blank: their used length must
    // still be where the trailing default blanks begin.
    std::size_t used = row.size();
    while (used > 0 && row[used - 1] == Cell{}) --used;
    if (row.used_length() != used) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Sink sink;
  TerminalOptions options;
  options.scrollback = 64;
  Terminal t(RowCount{1 + data[0] % 40}, ColumnCount{1 + data[1] % 100}, options, &sink);
  std::span<const uint8_t> rest(data + 2, size - 2);
  AbsoluteLine normal_top;
  AbsoluteLine alternate_top;
  while (!rest.empty()) {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != 0xFE) ++n;
    t.feed(rest.first(n));
    check(t);
    if (t.normal_grid().top_line() < normal_top || t.alternate_grid().top_line() < alternate_top)
      std::abort();
    normal_top = t.normal_grid().top_line();
    alternate_top = t.alternate_grid().top_line();
    rest = rest.subspan(n);
    if (rest.size() < 4) break;
    const uint8_t action = rest[1];
    const uint8_t a = rest[2];
    const uint8_t b = rest[3];
    rest = rest.subspan(4);
    switch (action % 4) {
      case 0:
        // Line numbers count the lines that left the top: a reflow that
        // brings lines back from the scrollback never lowers them either.
        t.resize(RowCount{a % 50}, ColumnCount{b % 120});
        if (t.normal_grid().top_line() < normal_top ||
            t.alternate_grid().top_line() < alternate_top)
          std::abort();
        break;
      case 1:
        t.end_synchronized_update();
        break;
      case 2:
        options.scrollback = a;
        options.kitty_keyboard = b & 1;
        t.set_options(options);
        break;
      default:
        t.set_command_output_running(a & 1);
        t.set_grapheme_clustering(b & 1);
        break;
    }
    check(t);
  }
  t.end_synchronized_update();
  check(t);
  return 0;
}
