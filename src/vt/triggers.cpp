// Compiling triggers, following prompt marks and scanning finished lines.

#include "vt/triggers.hpp"

#include <algorithm>

#include "base/trim.hpp"
#include "base/utf8.hpp"
#include "config/pattern_rules.hpp"
#include "logging/log_setup.hpp"
#include "vt/text.hpp"

namespace marlinth::vt {

namespace {

constexpr std::string_view kLogTarget = "marlinth_vt::triggers";

// For every byte of `line`'s text the column of its character, and one more
// entry after the last byte: the last column + 1, or 0 for empty text.
std::vector<uint16_t> byte_columns(const LineText& line) {
  std::vector<uint16_t> columns;
  columns.reserve(line.text.size() + 1);
  uint16_t last = 0;
  std::size_t index = 0;
  for (std::size_t pos = 0; pos < line.text.size(); ++index) {
    const std::size_t start = pos;
    base::next_char(line.text, pos);
    last = line.column_of(index);
    // A character of several bytes repeats its column for each of them, so a byte offset from a
    // match indexes the result directly: for "aéb" in columns 0 to 2 it is 0, 1, 1, 2 and then 3.
    columns.insert(columns.end(), pos - start, last);
  }
  columns.push_back(line.text.empty() ? 0 : static_cast<uint16_t>(std::min(65535, last + 1)));
  return columns;
}

}  // namespace

Triggers::Triggers() = default;
Triggers::~Triggers() = default;
Triggers::Triggers(Triggers&&) noexcept = default;
Triggers& Triggers::operator=(Triggers&&) noexcept = default;

// Either both programs are there or neither is, as set() stores them together; scan and match_line
// dereference them on the strength of this check.
bool Triggers::active() const {
  return set_ && joined_ && !triggers_.empty();
}

void Triggers::set(std::span<const config::Trigger> configured, uint64_t cursor_line) {
  triggers_.clear();
  set_.reset();
  joined_.reset();
  if (configured.size() > kMaxTriggers) {
    logging::logger(kLogTarget)
        ->warn("{} triggers set, only the first {} are used", configured.size(), kMaxTriggers);
    configured = configured.first(kMaxTriggers);
  }
  // Each pattern's program may grow with the number of triggers, and is never
  // held to less than the settings loader's limit, so every pattern the
  // settings accept compiles here too.
  config::PatternOptions alone;
  alone.max_memory =
      static_cast<int64_t>(std::max<std::size_t>(configured.size(), 1)) * config::kPatternMaxMemory;
  for (const auto& trigger : configured) {
    if (!trigger.highlight && !trigger.notify) continue;
    auto compiled = config::compile_pattern(trigger.pattern, alone);
    if (!compiled) {
      logging::logger(kLogTarget)
          ->warn("a trigger's pattern doesn't compile: {}", compiled.error().text);
      continue;
    }
    // A pattern that matches empty text, such as x*, is left out: in the alternation it would make
    // a candidate of every line.
    if (RE2::PartialMatch("", **compiled)) continue;
    triggers_.push_back(
        {trigger.name.empty() ? trigger.pattern : trigger.name, trigger.notify,
         trigger.highlight ? static_cast<uint8_t>(*trigger.highlight) : uint8_t{255},
         std::move(*compiled)});
  }
  next_line_ = cursor_line;
  if (triggers_.empty()) return;

  const auto k = static_cast<int64_t>(triggers_.size());
  config::PatternOptions together;
  together.max_memory = k * config::kPatternMaxMemory;
  auto set = std::make_unique<RE2::Set>(config::re2_options(together), RE2::UNANCHORED);
  std::string joined;
  for (const auto& t : triggers_) {
    // RE2::Set numbers patterns from 0 in the order they are added, so an id is the index in
    // triggers_ that match_line uses. A failure here or below leaves all triggers inactive, not
    // just this one.
    if (set->Add(t.expression->pattern(), nullptr) < 0) return;
    if (!joined.empty()) joined += '|';
    joined += "(?:" + t.expression->pattern() + ")";
  }
  if (!set->Compile()) return;
  // The alternation searches many lines in one buffer, where ^ and $ have to hold at each line's
  // ends; the set sees a single line at a time and was made without this.
  together.multi_line = config::MultiLine::Yes;
  auto alternation = config::compile_pattern(joined, together);
  if (!alternation) return;
  set_ = std::move(set);
  joined_ = std::move(*alternation);
}

void Triggers::track_prompts(std::span<const PlacedMark> marks) {
  for (const PlacedMark& placed : marks) {
    const auto* prompt = std::get_if<core::mark::Prompt>(&placed.mark);
    if (placed.alternate || !prompt) continue;
    const uint64_t line = placed.line;
    PromptRange* open = !prompts_.empty() && !prompts_.back().closed ? &prompts_.back() : nullptr;
    if (std::holds_alternative<core::prompt_kind::PromptStart>(prompt->kind)) {
      if (open) {
        open->end = open->has_end ? std::min(line, open->end) : line;
        open->has_end = true;
        open->closed = true;
      }
      prompts_.push_back({line, 0, false, false});
    } else if (std::holds_alternative<core::prompt_kind::CommandStart>(prompt->kind)) {
      if (open && !open->has_end) {
        open->end = line + 1;
        open->has_end = true;
      }
    } else if (std::holds_alternative<core::prompt_kind::OutputStart>(prompt->kind)) {
      if (open) {
        // An output mark above the prompt's line gives an empty range instead of a reversed one.
        open->end = std::max(line, open->start);
        open->has_end = true;
        open->closed = true;
      }
    }
  }
  // Ranges wholly before the next line to scan can exclude nothing more;
  // the last one stays, as the next marks may still close it.
  if (prompts_.size() > 1) {
    const PromptRange last = prompts_.back();
    prompts_.pop_back();
    std::erase_if(prompts_, [&](const PromptRange& r) { return r.has_end && r.end <= next_line_; });
    prompts_.push_back(last);
  }
  while (prompts_.size() > kMaxPromptRanges) prompts_.pop_front();
}

void Triggers::follow_cursor(uint64_t cursor_line) {
  if (!active()) next_line_ = std::max(next_line_, cursor_line);
}

void Triggers::skip_to(uint64_t top) {
  next_line_ = std::max(next_line_, top);
}

// A range without an end covers every line from its start on. scan moves past excluded lines for
// good, so marks have to be tracked before the lines they concern are scanned.
bool Triggers::excluded(uint64_t line) const {
  return std::ranges::any_of(prompts_, [&](const PromptRange& r) {
    return r.start <= line && (!r.has_end || line < r.end);
  });
}

void Triggers::scan(const engine::Grid& grid, uint64_t end_line, FeedOutput& out) {
  if (!active()) return;
  const uint64_t top = grid.top_line().value;
  const uint64_t oldest = top - std::min<uint64_t>(top, grid.history());
  buffer_.clear();
  index_.clear();
  for (uint64_t line = std::max(next_line_, oldest); line < end_line; ++line) {
    const auto offset = static_cast<int64_t>(line) - static_cast<int64_t>(top);
    if (offset < INT32_MIN || offset > INT32_MAX || excluded(line)) continue;
    // Taken before the text is appended, so it is the line's start. The newline after each line,
    // even an empty one, keeps these offsets strictly rising, as the binary search below needs.
    index_.emplace_back(line, buffer_.size());
    line_text(grid, engine::ScreenLine{offset}, buffer_);
    buffer_ += '\n';
  }
  const std::string_view text = buffer_;
  std::size_t pos = 0;
  re2::StringPiece match;
  while (pos < text.size() && joined_->Match(text, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
    const auto start = static_cast<std::size_t>(match.data() - text.data());
    if (start >= text.size()) break;
    // The last line starting at or before the match: with starts 0, 6 and 9, a match at 7 belongs
    // to the line at 6. The first start is 0, so there is an entry to step back to.
    const auto entry =
        std::ranges::upper_bound(index_, start, {}, [](const auto& e) { return e.second; }) - 1;
    const uint64_t line = entry->first;
    match_line(grid, engine::ScreenLine{static_cast<int64_t>(line) - static_cast<int64_t>(top)},
               line, out);
    // One hit is enough to make the line a candidate, so the search goes on at the next line,
    // which also moves it past an empty match.
    pos = entry + 1 == index_.end() ? text.size() : (entry + 1)->second;
  }
  next_line_ = std::max(next_line_, end_line);
}

void Triggers::match_line(const engine::Grid& grid, engine::ScreenLine offset, uint64_t line,
                          FeedOutput& out) {
  const std::optional<LineText> found = LineText::from_grid(grid, offset);
  if (!found) return;
  const LineText& text = *found;
  std::vector<int> which;
  if (!set_->Match(std::string_view(text.text), &which)) return;
  // Sorted ids put hits and notices in the order of the configuration.
  std::ranges::sort(which);
  std::vector<uint16_t> columns;
  for (const int i : which) {
    const Compiled& trigger = triggers_[static_cast<std::size_t>(i)];
    if (trigger.tint != 255) {
      if (columns.empty()) columns = byte_columns(text);
      const std::string_view haystack = text.text;
      std::size_t pos = 0;
      std::size_t hits = 0;
      re2::StringPiece m;
      while (hits < kMaxHitsPerTriggerLine && pos <= haystack.size() &&
             trigger.expression->Match(haystack, pos, haystack.size(), RE2::UNANCHORED, &m, 1)) {
        const auto begin = static_cast<std::size_t>(m.data() - haystack.data());
        // A pattern such as \b passes the check in set() and still matches nothing inside a line.
        // It adds no highlight; stepping over one whole character keeps the loop moving and pos
        // out of the middle of a UTF-8 sequence.
        if (m.empty()) {
          if (begin >= haystack.size()) break;
          pos = begin;
          base::next_char(haystack, pos);
          continue;
        }
        const std::size_t end = begin + m.size();
        // The end column is exclusive, and the extra entry in columns lets end equal the text's
        // size: in "aéb", é is bytes [1, 3) and columns [1, 2).
        out.trigger_hits.push_back(
            {std::string(m.data(), m.size()), line, columns[begin], columns[end], trigger.tint});
        ++hits;
        pos = end;
      }
    }
    if (trigger.notify) {
      out.trigger_notices.push_back({trigger.name, std::string(base::trim_white_space(text.text))});
    }
  }
}

}  // namespace marlinth::vt
