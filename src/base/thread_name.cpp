/*
 * Keeps each thread's full name in thread-local storage, so no lock is needed, and on request
 * hands the system a shortened copy.
 */
#include "base/thread_name.hpp"

#include <pthread.h>

namespace marlinth::base {
namespace {

thread_local std::optional<std::string> current_name;

bool is_continuation_byte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

void set_thread_name(std::string_view name, SystemName system) {
  current_name = std::string(name);
  if (system == SystemName::Set) {
    std::string cut(system_thread_name(name));
    ::pthread_setname_np(::pthread_self(), cut.c_str());
  }
}

std::optional<std::string> thread_name() {
  return current_name;
}

std::string_view system_thread_name(std::string_view name) {
  if (name.size() <= kSystemThreadNameBytes) return name;
  // name[end] is the first byte dropped; while it continues a character, the cut moves back. With
  // 14 ASCII bytes and a two-byte character, 15 becomes 14.
  size_t end = kSystemThreadNameBytes;
  while (end > 0 && is_continuation_byte(name[end])) --end;
  return name.substr(0, end);
}

}  // namespace marlinth::base
