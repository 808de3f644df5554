/*
 * Ends the process after one process-wide hook has had its chance to report why. A direct panic
 * and a call of std::terminate build the same kind of info, run the hook on the failing thread and
 * then abort. The hook sits in a slot guarded by a mutex, while a flag of each thread's own tells
 * whether that thread is already panicking.
 */
#include "logging/panic.hpp"

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "base/thread_name.hpp"

namespace marlinth::logging {
namespace {

// One write may take only part of the bytes, so the rest is offered again; an error or a zero
// count gives up silently.
void write_stderr(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(2, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void print_panic(const PanicInfo& info) {
  std::string thread = base::thread_name().value_or("an unnamed thread");
  std::string where = info.location ? fmt::format("{}:{}:{}", info.location->file,
                                                  info.location->line, info.location->column)
                                    : std::string("an unknown place");
  write_stderr(fmt::format("{} panicked at {}:\n{}\n", thread, where,
                           info.message.value_or("(no message)")));
}

struct HookSlot {
  std::mutex mutex;
  PanicHook hook = print_panic;
};

HookSlot& hook_slot() {
  static HookSlot* slot = new HookSlot;  // never destroyed: a thread may panic during exit
  return *slot;
}

// Set once and not cleared, since the process aborts afterwards. Two threads that panic together
// each run the hook.
thread_local bool panicking = false;

void run_panic_hooks(const PanicInfo& info) {
  if (panicking) std::abort();
  panicking = true;
  // The hook is copied under the lock and called after it is released, so a hook may use the slot
  // itself without deadlocking.
  PanicHook hook;
  {
    HookSlot& slot = hook_slot();
    std::lock_guard lock(slot.mutex);
    hook = slot.hook;
  }
  try {
    if (hook) hook(info);
  } catch (...) {
    // A hook that throws must not hide the panic behind a second one.
  }
}

[[noreturn]] void on_terminate() {
  if (!panicking) {
    std::string what;
    PanicInfo info;
    if (std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& error) {
        // The message is only a view, so its text is copied into a string that outlives the hook
        // run.
        what = error.what();
        info.message = what;
      } catch (...) {
      }
    }
    run_panic_hooks(info);
  }
  std::abort();
}

}  // namespace

PanicLocation PanicLocation::from(const std::source_location& where) {
  return {where.file_name(), where.line(), where.column()};
}

PanicHook take_panic_hook() {
  HookSlot& slot = hook_slot();
  std::lock_guard lock(slot.mutex);
  // This returns a copy and leaves the slot filled, so a panic before the next set_panic_hook is
  // still reported.
  return slot.hook;
}

void set_panic_hook(PanicHook hook) {
  HookSlot& slot = hook_slot();
  std::lock_guard lock(slot.mutex);
  slot.hook = std::move(hook);
}

void panic(std::string_view message, std::source_location where) {
  run_panic_hooks({message, PanicLocation::from(where)});
  std::abort();
}

void install_terminate_handler() {
  std::set_terminate(on_terminate);
}

}  // namespace marlinth::logging
