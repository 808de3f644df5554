// A client's search: a random pattern and flags over the text of random
// output (wrapped lines, wide and combining characters, scrollback). The
// first byte holds the flags, the bytes up to the first 0xFF are the pattern,
// the rest is program output. Checks: at most the match limit, every match
// inside the snapshot's lines, its start not after its end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vt/vt_terminal.hpp"

using namespace marlinth::vt;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto* begin = reinterpret_cast<const char*>(data);
  const std::string_view input(begin + 1, size - 1);
  const std::size_t cut = std::min(input.find('\xff'), input.size());
  SearchQuery query{std::string(input.substr(0, cut)), (data[0] & 1) != 0, (data[0] & 2) != 0};
  TerminalOptions options;
  options.scrollback = 200;
  VtTerminal t({8, static_cast<uint16_t>(4 + data[0] % 40), 0, 0}, options);
  FeedOutput out;
  t.feed(input.substr(std::min(cut + 1, input.size())), out);
  const TextLines lines = t.text_lines();
  const auto result = VtTerminal::search(lines, query);
  if (const auto* found = std::get_if<SearchMatches>(&result)) {
    if (found->matches.size() > kMaxSearchMatches) std::abort();
    const uint64_t end = lines.first_line + lines.lines.size();
    for (const auto& m : found->matches) {
      if (m.start.line.value < lines.first_line || m.end.line.value >= end || m.end < m.start)
        std::abort();
    }
  }
  return 0;
}
