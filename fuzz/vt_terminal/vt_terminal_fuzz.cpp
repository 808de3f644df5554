// Arbitrary program output through the terminal object, with resizes (with
// anchors), clears, clipboard answers, ticks, snapshots and key encoding in
// between. The byte 0xFE starts a control record: the next byte picks an
// action and the two after it its arguments. Checks: no crash or sanitizer
// report, snapshots have one row per screen line and one cell per column.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "vt/vt_terminal.hpp"

using namespace marlinth::vt;

namespace {

void check(const VtTerminal& t) {
  const auto s = t.snapshot();
  if (s.rows.size() != static_cast<std::size_t>(t.engine().rows().value)) std::abort();
  for (const auto& row : s.rows) {
    if (row.cells.size() != static_cast<std::size_t>(t.engine().cols().value)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  TerminalOptions options;
  options.scrollback = 64;
  options.decrqcra = data[2] & 1;
  options.win32_input = data[2] & 2;
  options.grapheme_clustering = data[2] & 4;
  VtTerminal t({static_cast<uint16_t>(data[0] % 40), static_cast<uint16_t>(data[1] % 100), 0, 0},
               options);
  std::span<const uint8_t> rest(data + 3, size - 3);
  FeedOutput out;
  while (!rest.empty()) {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] != 0xFE) ++n;
    t.feed(rest.first(n), out);
    rest = rest.subspan(n);
    if (rest.size() < 4) break;
    const uint8_t action = rest[1];
    const uint8_t a = rest[2];
    const uint8_t b = rest[3];
    rest = rest.subspan(4);
    switch (action % 7) {
      case 0: {
        std::vector<Anchor> anchors{{engine::AbsoluteLine{a}, engine::ColumnIndex{b}},
                                    {t.engine().top_line(), engine::ColumnIndex{0}}};
        t.resize({static_cast<uint16_t>(a % 40), static_cast<uint16_t>(b % 120), a, b}, anchors);
        break;
      }
      case 1:
        t.clear(a & 1 ? std::optional<uint64_t>(b) : std::nullopt, out);
        break;
      case 2:
        (void)t.answer_clipboard(a, "text");
        break;
      case 3:
        t.tick(out);
        break;
      case 4:
        (void)t.snapshot_at(a);
        (void)t.snapshot_lines(std::vector<uint64_t>{a, b, uint64_t{a} << 40}, a, b, {});
        break;
      case 5: {
        KeyEvent e;
        e.key = key::Character{std::string(1, static_cast<char>(a))};
        e.bare_key = e.key;
        e.modifiers = b;
        (void)t.key(e);
        (void)t.mouse_report({mouse_action::Press{MouseButton::Left}, b, a, b});
        break;
      }
      default:
        t.expect_echoed_queries(a);
        (void)t.set_appearance(t.palette(), a % 3, b);
        break;
    }
    check(t);
    if (out.replies.size() > (1u << 20)) out = {};
  }
  check(t);
  return 0;
}
