/*
 * Raises the soft descriptor limit and remembers the one found, from which the limit for started
 * programs is derived.
 */
#include "base/descriptor_limit.hpp"

#include <algorithm>
#include <optional>

namespace marlinth::base {
namespace {

// Written once by the main thread before other threads start.
std::optional<rlimit>& found_limit() {
  static std::optional<rlimit> found;
  return found;
}

}  // namespace

void raise_descriptor_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // Stored before the early return, so a limit found already raised is known later too.
  found_limit() = limit;
  if (limit.rlim_cur == limit.rlim_max) return;
  rlimit raised = limit;
  raised.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &raised);
}

rlimit descriptor_limit_for_programs() {
  rlimit current{};
  ::getrlimit(RLIMIT_NOFILE, &current);
  const auto& found = found_limit();
  if (!found) return current;
  rlimit given = current;
  given.rlim_cur = found->rlim_cur;
  // Found 4096 soft and hard gives 1024; 256 and 256 stays 256.
  if (found->rlim_cur == found->rlim_max)
    given.rlim_cur = std::min(found->rlim_cur, kSelectSafeDescriptors);
  return given;
}

}  // namespace marlinth::base
