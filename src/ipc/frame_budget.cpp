/*
 * Counts bytes held against a fixed total, using atomic updates and no mutex.
 */
#include "ipc/frame_budget.hpp"

namespace marlinth::ipc {

bool FrameBudget::take(size_t bytes) {
  size_t held = held_.load();
  do {
    // Comparing with what is left avoids the overflow held + bytes could hit.
    if (bytes > total_ - held) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes));
  return true;
}

void FrameBudget::give_back(size_t bytes) {
  held_.fetch_sub(bytes);
}

FrameBudget& server_frame_budget() {
  static FrameBudget budget(kServerFrameBudget);
  return budget;
}

}  // namespace marlinth::ipc
