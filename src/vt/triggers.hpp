#pragma once
// Triggers: the user's patterns run over the program's output as its lines
// become finished (above the cursor line), giving highlights and notices.
//
// Lines of a prompt or a typed command, as shell-integration marks delimit
// them, are never searched, nor is the alternate screen. Each line is
// searched once: the scan remembers the next line to look at. One search of
// all patterns joined finds the candidate lines; only those are matched per
// trigger.

#include <re2/re2.h>
#include <re2/set.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "config/settings/entries.hpp"
#include "vt/engine/grid.hpp"
#include "vt/feed_output.hpp"

namespace marlinth::vt {

// Each compiled trigger may use a pattern memory of its own of 1 MiB for every
// trigger set, so the count is what bounds their memory together; no
// configuration needs more.
inline constexpr std::size_t kMaxTriggers = 256;
// Highlights one trigger may add to one line: a line of a thousand matches
// tints the same with fewer, and clients draw each.
inline constexpr std::size_t kMaxHitsPerTriggerLine = 64;
// Prompt ranges kept while lines wait to be scanned; a program that prints
// prompt marks in a loop would otherwise grow them without end.
inline constexpr std::size_t kMaxPromptRanges = 1000;

class Triggers {
 public:
  Triggers();
  ~Triggers();
  Triggers(Triggers&&) noexcept;
  Triggers& operator=(Triggers&&) noexcept;

  // Compiles `configured` (skipping the ones that do nothing or do not
  // compile) and starts scanning at `cursor_line`.
  void set(std::span<const config::Trigger> configured, uint64_t cursor_line);
  bool active() const;
  // Follows the prompt and command marks this feed placed.
  void track_prompts(std::span<const PlacedMark> marks);
  // While nothing is compiled, the next line to scan follows the cursor.
  void follow_cursor(uint64_t cursor_line);
  // The program erased everything above `top`.
  void skip_to(uint64_t top);
  // Scans the finished lines before `end_line` of the normal grid.
  void scan(const engine::Grid& grid, uint64_t end_line, FeedOutput& out);

  // Only for tests: the prompt ranges kept.
  std::size_t prompt_range_count() const { return prompts_.size(); }

 private:
  struct Compiled {
    std::string name;
    bool notify = false;
    uint8_t tint = 255;  // 255: no highlight
    std::unique_ptr<RE2> expression;
  };
  struct PromptRange {
    uint64_t start = 0;
    uint64_t end = 0;
    bool has_end = false;
    bool closed = false;
  };

  bool excluded(uint64_t line) const;
  void match_line(const engine::Grid& grid, engine::ScreenLine offset, uint64_t line,
                  FeedOutput& out);

  std::vector<Compiled> triggers_;
  std::unique_ptr<RE2::Set> set_;
  std::unique_ptr<RE2> joined_;
  std::deque<PromptRange> prompts_;
  uint64_t next_line_ = 0;
  std::string buffer_;
  std::vector<std::pair<uint64_t, std::size_t>> index_;  // (line, offset in buffer_)
};

}  // namespace marlinth::vt
