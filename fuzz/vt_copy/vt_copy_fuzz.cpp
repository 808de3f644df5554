// Copy with random selections over random output: the first 13 bytes give
// the two points (lines near the kept ones, any columns) and the rectangular
// flag, the rest is program output. Checks: the HTML opens with one pre and
// ends with it, spans balance and never nest, a snapshot of the same screen
// copies the same text as the live grid.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vt/vt_terminal.hpp"

using namespace marlinth::vt;

namespace {

void check_spans(const std::string& html) {
  if (!html.starts_with("<pre ") || !html.ends_with("</pre>")) std::abort();
  int open = 0;
  for (std::size_t pos = 0; pos < html.size(); ++pos) {
    if (html.compare(pos, 6, "<span ") == 0) {
      if (++open > 1) std::abort();
    } else if (html.compare(pos, 7, "</span>") == 0) {
      if (--open < 0) std::abort();
    }
  }
  if (open != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 13) return 0;
  uint16_t lines[2];
  uint16_t columns[2];
  std::memcpy(lines, data, sizeof lines);
  std::memcpy(columns, data + 4, sizeof columns);
  TerminalOptions options;
  options.scrollback = 50;
  VtTerminal t(
      {static_cast<uint16_t>(1 + data[8] % 10), static_cast<uint16_t>(1 + data[9] % 60), 0, 0},
      options);
  FeedOutput out;
  t.feed(std::string_view(reinterpret_cast<const char*>(data + 13), size - 13), out);
  // Lines around the kept ones, so most selections touch some rows.
  const uint64_t top = t.engine().top_line().value;
  const auto near = [&](uint16_t line, uint16_t column) {
    return Point{engine::AbsoluteLine{top + (line % 200) - std::min<uint64_t>(top, 100)},
                 engine::ColumnIndex{column}};
  };
  const Selection selection{near(lines[0], columns[0]), near(lines[1], columns[1]),
                            (data[10] & 1) != 0};
  const CopyResult live = t.copy_text(selection);
  check_spans(live.html);
  const CopyResult shown = copy_html(t.snapshot(), selection, t.palette());
  check_spans(shown.html);
  // The snapshot holds the screen only; a selection that starts on it gives
  // the same text from both (colours may differ: the snapshot shows reverse
  // video).
  if (std::min(selection.start.line, selection.end.line).value >= top && shown.text != live.text) {
    std::abort();
  }
  return 0;
}
