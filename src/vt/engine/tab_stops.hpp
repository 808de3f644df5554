#pragma once
// Horizontal tab stops, one flag per column; a new terminal or column has a
// stop every 8 columns.

#include <vector>

namespace marlinth::vt::engine {

class TabStops {
 public:
  explicit TabStops(int cols) { resize(cols); }

  void resize(int cols);
  void reset_defaults();
  void set(int col);
  void clear(int col);
  void clear_all();
  // The next stop right of `col`, or `limit` when none comes before it.
  int next(int col, int limit) const;
  // The previous stop left of `col`, or `limit` when none comes after it.
  int previous(int col, int limit) const;

 private:
  std::vector<bool> stops_;
};

}  // namespace marlinth::vt::engine
