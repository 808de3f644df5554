// Searching a text snapshot: wrapped lines joined into one haystack, matches
// mapped back to cells.

#include "vt/search.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <optional>

#include "base/utf8.hpp"
#include "config/pattern_rules.hpp"
#include "vt/vt_terminal.hpp"

namespace marlinth::vt {

namespace {

// A literal search reads the logical lines joined, a '\n' after each, in
// batches of about this many bytes: one call of the expression per batch
// instead of one per line, whose set-up cost more than reading the line.
constexpr std::size_t kJoinedBatchBytes = 64 * 1024;

// One logical line: the snapshot's lines [first, last] joined. Byte offsets
// are mapped back to cells only for matches, so a search that finds little
// costs little more than the engine's scan.
struct Group {
  std::string_view haystack;
  std::string joined;               // the haystack when it spans several lines
  std::vector<std::size_t> starts;  // per line of the group: its first byte
  std::size_t first = 0;            // snapshot index of the group's first line
};

void build_group(const TextLines& lines, std::size_t first, std::size_t last, Group& group) {
  group.first = first;
  group.starts.clear();
  if (first == last) {
    group.starts.push_back(0);
    group.haystack = lines.lines[first]->text;
    return;
  }
  group.joined.clear();
  for (std::size_t i = first; i <= last; ++i) {
    group.starts.push_back(group.joined.size());
    group.joined += lines.lines[i]->text;
  }
  group.haystack = group.joined;
}

// Maps haystack offsets to cells. Offsets asked for only grow within a
// group, so the walk over the characters moves forward and a group costs its
// length once, however many matches it holds.
class CellMapper {
 public:
  CellMapper(const TextLines& lines, const Group& group) : lines_(lines), group_(group) {}

  // The cell of the character that holds byte `offset` of the haystack.
  Point point_at(std::size_t offset) {
    while (line_ + 1 < group_.starts.size() && group_.starts[line_ + 1] <= offset) {
      ++line_;
      pos_ = 0;
      index_ = 0;
    }
    const LineText& line = *lines_.lines[group_.first + line_];
    const std::size_t byte = offset - group_.starts[line_];
    while (pos_ < line.text.size()) {
      std::size_t next = pos_;
      base::next_char(line.text, next);
      if (next > byte) break;
      pos_ = next;
      ++index_;
    }
    return {engine::AbsoluteLine{lines_.first_line + group_.first + line_},
            engine::ColumnIndex{line.column_of(index_)}};
  }

 private:
  const TextLines& lines_;
  const Group& group_;
  std::size_t line_ = 0;   // index within the group
  std::size_t pos_ = 0;    // byte where character `index_` starts
  std::size_t index_ = 0;  // characters before `pos_` in the line
};

// Searches one group; false when the match limit stopped the search.
bool search_group(const RE2& re, const Group& group, const TextLines& lines,
                  SearchMatches& result) {
  const std::string_view text = group.haystack;
  CellMapper cells(lines, group);
  std::size_t pos = 0;
  while (pos <= text.size()) {
    re2::StringPiece match;
    if (!re.Match(text, pos, text.size(), RE2::UNANCHORED, &match, 1)) break;
    const auto begin = static_cast<std::size_t>(match.data() - text.data());
    if (match.empty()) {
      // Step over the character at an empty match so the next try moves on.
      if (begin >= text.size()) break;
      std::size_t next = begin;
      base::next_char(text, next);
      pos = next;
      continue;
    }
    if (result.matches.size() == kMaxSearchMatches) {
      result.truncated = true;
      return false;
    }
    const std::size_t end = begin + match.size();
    const Point start = cells.point_at(begin);
    result.matches.push_back({start, cells.point_at(end - 1)});
    pos = end;
  }
  return true;
}

// The logical line [first, last] that begins at `first`.
std::size_t group_end(const TextLines& lines, std::size_t first) {
  std::size_t last = first;
  while (lines.lines[last]->wrapped && last + 1 < lines.lines.size()) ++last;
  return last;
}

// Each logical line searched on its own, as any expression can be.
void search_lines(const RE2& re, const TextLines& lines, SearchMatches& result) {
  Group group;
  for (std::size_t first = 0; first < lines.lines.size();) {
    const std::size_t last = group_end(lines, first);
    build_group(lines, first, last, group);
    if (!search_group(re, group, lines, result)) return;
    first = last + 1;
  }
}

// Logical lines joined in batches (see kJoinedBatchBytes). Only for a
// literal that is not empty and holds no '\n': it then finds in a batch
// exactly what it finds in each of its lines, in the same order.
class JoinedLines {
 public:
  explicit JoinedLines(const TextLines& lines) : lines_(lines) {}

  void search(const RE2& re, SearchMatches& result) {
    for (std::size_t first = 0; first < lines_.lines.size();) {
      text_.clear();
      groups_.clear();
      while (first < lines_.lines.size() && (groups_.empty() || text_.size() < kJoinedBatchBytes)) {
        const std::size_t last = group_end(lines_, first);
        groups_.push_back({text_.size(), first, last});
        for (std::size_t i = first; i <= last; ++i) text_ += lines_.lines[i]->text;
        text_ += '\n';
        first = last + 1;
      }
      if (!search_batch(re, result)) return;
    }
  }

 private:
  struct JoinedGroup {
    std::size_t start = 0;  // its first byte in the batch
    std::size_t first = 0;  // snapshot indexes of its lines
    std::size_t last = 0;
  };

  // False when the match limit stopped the search.
  bool search_batch(const RE2& re, SearchMatches& result) {
    const std::string_view text = text_;
    std::size_t pos = 0;
    std::size_t at = 0;  // the group of the last match
    std::optional<CellMapper> cells;
    while (pos < text.size()) {
      re2::StringPiece match;
      if (!re.Match(text, pos, text.size(), RE2::UNANCHORED, &match, 1)) break;
      const auto begin = static_cast<std::size_t>(match.data() - text.data());
      if (result.matches.size() == kMaxSearchMatches) {
        result.truncated = true;
        return false;
      }
      if (!cells || (at + 1 < groups_.size() && groups_[at + 1].start <= begin)) {
        while (at + 1 < groups_.size() && groups_[at + 1].start <= begin) ++at;
        build_group(lines_, groups_[at].first, groups_[at].last, group_);
        cells.emplace(lines_, group_);
      }
      const std::size_t end = begin + match.size();
      const std::size_t start = groups_[at].start;
      const Point first = cells->point_at(begin - start);
      result.matches.push_back({first, cells->point_at(end - 1 - start)});
      pos = end;
    }
    return true;
  }

  const TextLines& lines_;
  std::string text_;
  std::vector<JoinedGroup> groups_;
  Group group_;
};

}  // namespace

SearchResult VtTerminal::search(const TextLines& lines, const SearchQuery& query) {
  if (query.pattern.empty()) return SearchMatches{};
  if (query.pattern.size() > kMaxSearchPatternBytes)
    return fmt::format("the pattern is longer than {} bytes", kMaxSearchPatternBytes);
  config::PatternOptions options;
  options.literal = query.regex ? config::Literal::No : config::Literal::Yes;
  options.case_sensitive =
      query.case_sensitive ? config::CaseSensitive::Yes : config::CaseSensitive::No;
  // An expression's haystack is one logical line, without a line break, so
  // multi-line mode would change nothing; left off, RE2's error texts quote
  // the client's own pattern. A literal's batches hold breaks, but a literal
  // has no anchors for the mode to change.
  auto compiled = config::compile_pattern(query.pattern, options);
  if (!compiled) return std::move(compiled.error().text);
  const RE2& re = **compiled;

  SearchMatches result;
  if (!query.regex && query.pattern.find('\n') == std::string::npos) {
    JoinedLines(lines).search(re, result);
  } else {
    search_lines(re, lines, result);
  }
  return result;
}

}  // namespace marlinth::vt
