#pragma once
// Waiting in tests for something another thread or process does: the
// condition is asked again after a short pause until it holds or a deadline
// passes. Tests wait on time, never on a count of tries or a fixed sleep, so
// they pass on an optimised build and on a loaded two-core machine alike; the
// deadline is generous because it only bounds a failing test.

#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <thread>

namespace marlinth::test_support {

inline constexpr std::chrono::seconds kWaitPatience{30};
inline constexpr std::chrono::milliseconds kWaitPause{5};

// Success once `ready()` returns true; on the deadline a failure that names
// what was waited for and how long.
template <class Ready>
::testing::AssertionResult wait_for(std::string_view what, Ready&& ready,
                                    std::chrono::milliseconds patience = kWaitPatience,
                                    std::chrono::milliseconds pause = kWaitPause) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    if (ready()) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= deadline) {
      return ::testing::AssertionFailure()
             << "gave up waiting " << patience.count() << " ms for " << what;
    }
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace marlinth::test_support
