/*
 * Answers tab movements by scanning the flags one column at a time. Columns outside the vector are
 * ignored when setting or clearing, and count as having no stop when searching.
 */
#include "vt/engine/tab_stops.hpp"

#include <algorithm>

namespace marlinth::vt::engine {

void TabStops::resize(int cols) {
  const auto old = stops_.size();
  stops_.resize(static_cast<std::size_t>(std::max(cols, 1)));
  // Only columns added by growing get default stops, so changes made in the kept columns survive:
  // going from 80 to 100 columns sets 80, 88 and 96.
  for (auto c = old; c < stops_.size(); ++c) stops_[c] = c % 8 == 0;
}

void TabStops::reset_defaults() {
  for (std::size_t c = 0; c < stops_.size(); ++c) stops_[c] = c % 8 == 0;
}

void TabStops::set(int col) {
  if (col >= 0 && static_cast<std::size_t>(col) < stops_.size())
    stops_[static_cast<std::size_t>(col)] = true;
}

void TabStops::clear(int col) {
  if (col >= 0 && static_cast<std::size_t>(col) < stops_.size())
    stops_[static_cast<std::size_t>(col)] = false;
}

void TabStops::clear_all() {
  std::fill(stops_.begin(), stops_.end(), false);
}

int TabStops::next(int col, int limit) const {
  for (int c = col + 1; c < limit && static_cast<std::size_t>(c) < stops_.size(); ++c) {
    if (stops_[static_cast<std::size_t>(c)]) return c;
  }
  return limit;
}

int TabStops::previous(int col, int limit) const {
  for (int c = col - 1; c > limit; --c) {
    if (static_cast<std::size_t>(c) < stops_.size() && stops_[static_cast<std::size_t>(c)])
      return c;
  }
  return limit;
}

}  // namespace marlinth::vt::engine
