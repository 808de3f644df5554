// Triggers over random output with random shell-integration marks and a
// random trigger list. The bytes up to the first 0xFF are the trigger list,
// one pattern per line (the first byte of each picks its tint and notify);
// the rest is program output, fed in pieces split at 0xFE. Checks: at most
// the per-line hit limit per trigger, hits only on lines the screen has had,
// columns in order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "vt/vt_terminal.hpp"

using namespace marlinth;
using namespace marlinth::vt;

namespace {

std::vector<config::Trigger> triggers_from(std::string_view text) {
  std::vector<config::Trigger> triggers;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view entry = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (entry.empty()) continue;
    const auto flags = static_cast<uint8_t>(entry[0]);
    config::Trigger t;
    t.pattern = std::string(entry.substr(1));
    t.notify = flags & 1;
    if (flags & 2) t.highlight = static_cast<config::TriggerTint>((flags >> 2) % 4);
    triggers.push_back(std::move(t));
  }
  return triggers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = std::min(input.find('\xff'), input.size());
  const auto triggers = triggers_from(input.substr(0, cut));
  TerminalOptions options;
  options.scrollback = 100;
  VtTerminal t({6, 30, 0, 0}, options);
  t.set_triggers(triggers);
  std::string_view output = input.substr(std::min(cut + 1, input.size()));
  FeedOutput out;
  while (!output.empty()) {
    const std::size_t piece = std::min(output.find('\xfe'), output.size());
    t.feed(output.substr(0, piece), out);
    output.remove_prefix(std::min(piece + 1, output.size()));
  }
  std::map<uint64_t, std::size_t> per_line;
  const uint64_t below = t.engine().normal_grid().top_line().value + 6;
  for (const auto& hit : out.trigger_hits) {
    if (hit.line >= below || hit.last < hit.first) std::abort();
    if (++per_line[hit.line] > kMaxHitsPerTriggerLine * std::max<std::size_t>(triggers.size(), 1)) {
      std::abort();
    }
  }
  if (t.triggers().prompt_range_count() > kMaxPromptRanges) std::abort();
  return 0;
}
