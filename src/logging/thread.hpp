#pragma once
// Starting threads. Every thread of the programs is started here, never with a
// bare std::thread, so that:
//  - its full name is in the thread-name registry (base/thread_name.hpp) and,
//    cut to 15 bytes, in the system's thread name, so crash reports and
//    debuggers can tell threads apart;
//  - it runs with an alternate signal stack of its own, so a stack overflow in
//    it still reaches the fatal-signal handler and leaves a crash report. The
//    stack is freed when the thread ends. (A stack that a sanitizer runtime
//    already gave the thread is kept instead.)
//
// An exception that escapes the body ends the program through std::terminate,
// whose handler writes a crash report naming the thread (logging/crash_handler.hpp).
//
//   std::thread reader = logging::start_thread("pty reader", [&] { read_loop(); });
//   ...
//   reader.join();

#include <functional>
#include <string>
#include <thread>

#include "base/error.hpp"

namespace marlinth::logging {

// Bytes of each thread's alternate signal stack: room for the fatal-signal
// handler's fixed buffers (about 3 KiB) many times over, also under the
// sanitizers' larger frames.
inline constexpr size_t kSignalStackBytes = 64 * 1024;

// Starts `body` on a new thread named `name`. The result is an ordinary
// std::thread: join or detach it as usual.
std::thread start_thread(std::string name, std::move_only_function<void()> body);

// Starts `body` on a new thread named `name` that is never joined; the
// system's error when no thread can be started.
[[nodiscard]] base::Status start_detached(std::string name, std::move_only_function<void()> body);

// How long an alternate signal stack is kept: freed when its thread ends, or
// kept until the process ends (for the main thread, whose end is the
// process's).
enum class StackLife { UntilThreadEnds, UntilProcessEnds };

// Gives the calling thread an alternate signal stack when it has none yet
// (the crash handler does this for the main thread, kept until the process
// ends).
void ensure_signal_stack(StackLife life = StackLife::UntilThreadEnds);

}  // namespace marlinth::logging
