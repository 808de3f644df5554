#pragma once
// Searching a snapshot of the terminal's text (see text.hpp) for a literal or
// an RE2 expression: the query and result types.
//
// Wrapped lines are searched as one: a match may run across a wrap point but
// never across a real line break. Matches are leftmost-first and do not
// overlap; empty ones are skipped. Points are cells: a wide character's
// column is its left cell's, a zero-width character's that of its cell.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "vt/text.hpp"

namespace marlinth::vt {

// A search stops after this many matches: it bounds the answer a client gets
// and the time a search of a pattern like "." takes over a huge scrollback.
inline constexpr std::size_t kMaxSearchMatches = 10000;

// A longer pattern is refused before it is compiled. The compiled program's
// own limit would refuse it too, but only after parsing, which costs many
// times the pattern's size (a pattern of megabytes took over a hundred), and
// nobody types or pastes a search this long.
inline constexpr std::size_t kMaxSearchPatternBytes = 64 * 1024;

struct SearchQuery {
  std::string pattern;
  bool regex = false;  // false: the pattern is searched literally
  bool case_sensitive = true;
};

struct SearchMatch {
  Point start;  // the first character's cell
  Point end;    // the last character's cell (inclusive)
  friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

struct SearchMatches {
  std::vector<SearchMatch> matches;
  bool truncated = false;  // more than kMaxSearchMatches exist
};

// The matches, or an error text for a pattern that does not compile or is
// longer than kMaxSearchPatternBytes.
using SearchResult = std::variant<SearchMatches, std::string>;

// `VtTerminal::search` is this module's entry point (see vt_terminal.hpp).

}  // namespace marlinth::vt
