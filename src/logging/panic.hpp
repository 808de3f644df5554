#pragma once
// Panics: the end of a program that met a state it cannot go on from.
//
// `panic(message)` runs the panic hooks on the panicking thread and then
// aborts the process. An exception that nobody catches, and any other call of
// std::terminate, goes the same way once install_terminate_handler has run
// (the crash handler does that): the hooks see the exception's what() as the
// message, or no message for an exception of another kind.
//
// Hooks form a chain: whoever installs one takes the hook installed so far and
// calls it from its own. The first hook prints the panic on standard error.
// A panic inside a hook, or a second panic of the same thread, aborts at once.

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string_view>

namespace marlinth::logging {

struct PanicLocation {
  std::string_view file;
  uint32_t line = 0;
  uint32_t column = 0;

  static PanicLocation from(const std::source_location& where);
};

struct PanicInfo {
  std::optional<std::string_view> message;  // none: the payload was not text
  std::optional<PanicLocation> location;    // none: std::terminate from elsewhere
};

using PanicHook = std::function<void(const PanicInfo&)>;

// The hook installed so far (the standard-error hook when none was set).
PanicHook take_panic_hook();
void set_panic_hook(PanicHook hook);

[[noreturn]] void panic(std::string_view message,
                        std::source_location where = std::source_location::current());

// Makes std::terminate run the panic hooks before it aborts.
void install_terminate_handler();

}  // namespace marlinth::logging
