/*
 * Extends the single-character case rule to whole strings: one function returns a lowered copy,
 * the other compares in place without allocating.
 */
#include "base/ascii.hpp"

namespace marlinth::base {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  return true;
}

}  // namespace marlinth::base
