#pragma once
// The event half of the latency log: with MARLINTH_LATENCY_LOG set when the
// session host starts, every thread that moves a key or its answer writes one
// line "{µs since the epoch} {name} {value}" to VALUE.session.events as it
// happens. The file is opened at the first event and stays open; when the
// variable is unset or the file can't be opened, events are off for the
// whole process without a word. The file is private to its owner (0600) and
// a symbolic link in its place is refused: the time of every key read tells
// what was typed, passwords included.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlinth::session {

inline constexpr std::string_view kLatencyLogVariable = "MARLINTH_LATENCY_LOG";

namespace latency_event {
inline constexpr std::string_view kRead = "read";         // value: bytes read from the program
inline constexpr std::string_view kKeyRead = "key-read";  // value: key-read counter
inline constexpr std::string_view kKeyHandled = "key-handled";      // value: key-handled counter
inline constexpr std::string_view kKeySent = "key-sent";            // value: its key-handled count
inline constexpr std::string_view kUpdateQueued = "update-queued";  // value: update number
inline constexpr std::string_view kUpdateWritten = "update-written";  // value: update number
}  // namespace latency_event

// The base path of both latency files: the variable's value as it is, or
// none when it is unset.
std::optional<std::string> latency_log_base();

// Creates (0600) or opens a latency file for appending; a link at the path
// counts as a failed open. The descriptor, or -1 with errno set.
int open_latency_file(const std::string& path);

// Callable from any thread; costs one check of a flag when the log is off.
void record_latency_event(std::string_view name, uint64_t value);

// Process-wide counters, each starting at 0: key n read by a receiver and
// key n handled by the loop carry the same number.
uint64_t next_key_read();
uint64_t next_key_handled();

}  // namespace marlinth::session
