// tmux's control stream of any bytes, fed whole and then cut at points the
// input's first bytes choose, as a session feeds it. Checks: the lines do
// not depend on the cuts, the parser holds no more than the line bound plus
// one piece, and a finished parser takes nothing more.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "session/tmux/tmux_lines.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const size_t cut_count = std::min<size_t>(data[0] % 8, size - 1);
  std::vector<size_t> cuts;
  for (size_t i = 0; i < cut_count; ++i) cuts.push_back(data[1 + i]);
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1 + cut_count,
                                size - 1 - cut_count);
  for (auto& cut : cuts) cut %= stream.size() + 1;
  std::ranges::sort(cuts);

  session::tmux::ControlParser whole_parser;
  const auto whole = session::tmux::parse_control_line(whole_parser, stream);

  session::tmux::ControlParser parser;
  std::vector<session::tmux::ControlLine> lines;
  size_t from = 0;
  cuts.push_back(stream.size());
  for (const size_t cut : cuts) {
    const std::string_view piece = stream.substr(from, cut - from);
    // Once control mode has ended, a session gives later pieces to its
    // terminal: they join the passthrough.
    if (parser.finished)
      std::get<session::tmux::control_line::Passthrough>(lines.back()).bytes.append(piece);
    for (auto& line : session::tmux::parse_control_line(parser, piece))
      lines.push_back(std::move(line));
    if (parser.pending.size() > session::tmux::kMaxControlLineBytes + (cut - from)) std::abort();
    from = cut;
  }
  if (lines != whole) std::abort();
  if (parser.finished && !session::tmux::parse_control_line(parser, "%exit\n").empty())
    std::abort();
  return 0;
}
