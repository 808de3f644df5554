// The folded-view arithmetic over arbitrary folds, buffer bounds, rows and
// scroll distances. Folds are built sorted and apart from each other, as the
// session's fold state gives them. Checks: the view has one line per row,
// its lines ascend, none lies in a fold or above the oldest line, the counts
// agree with counting visible lines, and a scrolled top is a visible line.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "session/fold_view.hpp"

using namespace marlinth;

namespace {

struct Reader {
  std::span<const uint8_t> bytes;
  uint64_t take(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count && !bytes.empty(); ++i) {
      value = value << 8 | bytes.front();
      bytes = bytes.subspan(1);
    }
    return value;
  }
};

bool folded(std::span<const core::LineRange> folds, uint64_t line) {
  return std::ranges::any_of(folds, [&](const auto& f) { return line >= f.start && line < f.end; });
}

uint64_t visible_between(std::span<const core::LineRange> folds, uint64_t from, uint64_t to) {
  uint64_t count = 0;  // [from, to], small enough to count here
  for (uint64_t line = from; line <= to; ++line) count += folded(folds, line) ? 0 : 1;
  return count;
}

void check_view(std::span<const core::LineRange> folds, const session::FoldedView& view,
                uint16_t rows, uint64_t first, uint64_t last) {
  if (view.lines.size() != std::max<uint16_t>(rows, 1)) std::abort();
  for (size_t i = 0; i < view.lines.size(); ++i) {
    const uint64_t line = view.lines[i];
    if (i > 0 && line <= view.lines[i - 1]) std::abort();
    if (line <= last && (line < first || folded(folds, line))) std::abort();
  }
  const uint64_t visible = last < first ? 0 : visible_between(folds, first, last);
  const uint64_t count = std::max<uint16_t>(rows, 1);
  if (view.scrollable != (visible > count ? visible - count : 0)) std::abort();
  if (view.top) {
    if (*view.top != view.lines.front()) std::abort();
    if (view.below != visible_between(folds, view.lines.back() + 1, last)) std::abort();
  } else if (view.below != 0) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Reader in{{data, size}};
  const uint64_t first = in.take(1);
  const uint64_t last = first + in.take(2) % 2000;
  const auto rows = static_cast<uint16_t>(in.take(1));
  std::vector<core::LineRange> folds;
  uint64_t at = in.take(1) % 8;
  while (in.bytes.size() > 8 && folds.size() < 200) {
    const uint64_t gap = in.take(1) % 16;
    const uint64_t length = 1 + in.take(1) % 40;
    folds.push_back({at + gap, at + gap + length});
    at += gap + length;
  }
  const bool from_top = in.take(1) & 1;
  const uint64_t top = in.take(2) % 2400;
  const session::FoldedView view = session::visible_lines(folds, from_top, top, rows, first, last);
  check_view(folds, view, rows, first, last);
  const auto distance = static_cast<uint16_t>(in.take(2));
  if (auto up = session::scroll_folded_up(folds, top, distance, rows, first, last))
    if (*up < first || *up > last || folded(folds, *up)) std::abort();
  const uint64_t offset = in.take(3);
  if (auto down = session::scroll_folded_down(folds, offset, rows, first, last))
    if (*down < first || *down > last || folded(folds, *down)) std::abort();
  return 0;
}
