#include "logging/thread.hpp"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <system_error>
#include <utility>

#include "base/thread_name.hpp"

namespace marlinth::logging {
namespace {

struct StackMapping {
  void* memory = nullptr;
  size_t bytes = 0;
};

// Maps an alternate signal stack, below it a page that faults instead of
// letting a handler run off the end into other memory, and makes it the
// calling thread's; nothing is mapped when either fails.
StackMapping install_signal_stack() {
  size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  size_t bytes = page + kSignalStackBytes;
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return {};
  ::mprotect(memory, page, PROT_NONE);
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(memory) + page;
  stack.ss_size = kSignalStackBytes;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(memory, bytes);
    return {};
  }
  return {memory, bytes};
}

// One thread's alternate signal stack, taken down when the thread ends.
class SignalStack {
 public:
  SignalStack() : mapping_(install_signal_stack()) {}

  ~SignalStack() {
    if (mapping_.memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    if (::sigaltstack(&off, nullptr) == 0) ::munmap(mapping_.memory, mapping_.bytes);
  }

  SignalStack(const SignalStack&) = delete;
  SignalStack& operator=(const SignalStack&) = delete;

 private:
  StackMapping mapping_;
};

bool has_signal_stack() {
  stack_t current{};
  return ::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
}

}  // namespace

void ensure_signal_stack(StackLife life) {
  if (has_signal_stack()) return;
  if (life == StackLife::UntilProcessEnds) {
    // Never taken down: the process's end frees it, so a command's exit
    // spends no calls on it.
    (void)install_signal_stack();
    return;
  }
  // Destroyed when the thread ends, after its body has returned.
  thread_local SignalStack stack;
}

std::thread start_thread(std::string name, std::move_only_function<void()> body) {
  return std::thread([name = std::move(name), body = std::move(body)]() mutable {
    base::set_thread_name(name);
    ensure_signal_stack();
    body();
  });
}

base::Status start_detached(std::string name, std::move_only_function<void()> body) {
  try {
    start_thread(std::move(name), std::move(body)).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(base::os_error(error.code().value()));
  }
  return {};
}

}  // namespace marlinth::logging
