#pragma once
// Waiting in tests for something another thread or process does: the
// condition is asked again after a short pause until it holds or a deadline
// passes. Tests wait on time, never on a count of tries or a fixed sleep, so
// they pass on an optimised build and on a loaded two-core machine alike; the
// deadline is generous because it only bounds a failing test.

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <utility>

#include "wait_until.hpp"

namespace marlinth::test_support {

// Success once `ready()` returns true; on the deadline a failure that names
// what was waited for and how long.
template <class Ready>
::testing::AssertionResult wait_for(std::string_view what, Ready&& ready,
                                    std::chrono::milliseconds patience = kWaitPatience,
                                    std::chrono::milliseconds pause = kWaitPause) {
  if (wait_until(std::forward<Ready>(ready), patience, pause)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "gave up waiting " << patience.count() << " ms for " << what;
}

}  // namespace marlinth::test_support
