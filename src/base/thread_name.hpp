#pragma once
// The thread-name registry: every thread the programs start carries a full
// name of its own ("session client 3 sender"), kept here because the system's
// thread names (pthread names) are cut at 15 bytes. Crash reports print the
// full name.
//
// A name is set by the thread itself, usually once at its start (through
// logging::start_thread); it lives until the thread ends. Each thread sees
// only its own name.

#include <optional>
#include <string>
#include <string_view>

namespace marlinth::base {

// The longest system thread name, without its closing NUL.
inline constexpr size_t kSystemThreadNameBytes = 15;

enum class SystemName {
  Set,   // also give the system the name, cut to 15 bytes on a UTF-8 boundary
  Keep,  // leave the system's name alone (the main thread: its name is the process's)
};

// Names the calling thread.
void set_thread_name(std::string_view name, SystemName system = SystemName::Set);

// The calling thread's full name; none when it was never named.
std::optional<std::string> thread_name();

// The name as the system keeps it: at most 15 bytes, never ending inside a
// UTF-8 sequence.
std::string_view system_thread_name(std::string_view name);

}  // namespace marlinth::base
