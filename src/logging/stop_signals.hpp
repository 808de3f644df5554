#pragma once
// The signals that ask a program to stop (SIGTERM, SIGINT and SIGHUP), taken
// by one thread of the program's own instead of their default action, so a
// server ends in order: its endpoint removed, its clients told.
//
// `block_stop_signals` must run on the main thread before any other thread
// starts, so every thread inherits the blocked set and none takes the signal
// by surprise; programs the servers start get an empty signal mask back
// (the pty child and spawn do this). Then "stop-signals" waits for them.
//
//   logging::block_stop_signals();               // first thing in main
//   ...
//   logging::start_stop_watch([](int) { stop_in_order(); });

#include <functional>

#include "base/error.hpp"

namespace marlinth::logging {

void block_stop_signals();

// Starts the detached thread "stop-signals", which calls `on_stop` with the
// signal's number each time one of the three arrives; the error of a thread
// that cannot start.
[[nodiscard]] base::Status start_stop_watch(std::move_only_function<void(int)> on_stop);

}  // namespace marlinth::logging
