#pragma once
// Writing a whole buffer to a descriptor: short writes are continued and a
// write interrupted by a signal is retried. Usable in a signal handler (only
// write(2) is called).

#include <string_view>

namespace marlinth::base {

// False when a write fails (errno tells why) or writes nothing.
bool write_all(int fd, std::string_view bytes);

}  // namespace marlinth::base
