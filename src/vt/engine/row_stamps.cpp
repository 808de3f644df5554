// Handing out row change stamps (row.hpp).

#include <atomic>

#include "vt/engine/state.hpp"
#include "vt/engine/terminal.hpp"

namespace marlinth::vt::engine {

namespace {

// One counter for every terminal of the process: a stamp never names rows of
// two terminals, so screens kept from a terminal since replaced cannot match
// rows of the new one. Taken once per stamping, not per write.
std::atomic<uint64_t> last_stamp{0};

void unstamp_rows(Grid& grid) {
  for (int r = 0; r < grid.rows().value; ++r) grid.row(r).set_stamp(0);
}

}  // namespace

void Terminal::stamp_screen_rows() {
  const bool reverse = state_->modes.has(mode::kReverseVideo);
  if (reverse != stamped_reverse_) {
    // Rows are drawn with the default colours traded: what was drawn before
    // shows differently now, in both grids.
    unstamp_rows(state_->normal);
    unstamp_rows(state_->alternate);
    stamped_reverse_ = reverse;
  }
  Grid& grid = state_->grid();
  uint64_t unstamped = 0;
  for (int r = 0; r < grid.rows().value; ++r) unstamped += grid.row(r).stamp() == 0 ? 1 : 0;
  if (unstamped == 0) return;
  uint64_t next = last_stamp.fetch_add(unstamped, std::memory_order_relaxed) + 1;
  for (int r = 0; r < grid.rows().value; ++r) {
    Row& row = grid.row(r);
    if (row.stamp() == 0) row.set_stamp(next++);
  }
}

}  // namespace marlinth::vt::engine
