#pragma once
// The deadline wait itself, for helpers built without GoogleTest (the
// harness the benchmarks share): the condition is asked again after a short
// pause until it holds or a deadline passes. Tests use wait_for.hpp, which
// also says what was waited for when it gives up.

#include <chrono>
#include <thread>

namespace marlinth::test_support {

inline constexpr std::chrono::seconds kWaitPatience{30};
inline constexpr std::chrono::milliseconds kWaitPause{5};

// True once `ready()` returns true; false when `patience` passed first.
template <class Ready>
bool wait_until(Ready&& ready, std::chrono::milliseconds patience = kWaitPatience,
                std::chrono::milliseconds pause = kWaitPause) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
  }
}

}  // namespace marlinth::test_support
