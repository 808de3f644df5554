#pragma once
// The limit on open descriptors. A server keeps a descriptor per connection
// beside its pipes, files and programs, and the usual soft limit (1,024) is
// far below what the system lets a process have, so the servers raise the
// soft limit to the hard one first thing.
//
// Programs started for the user (the shell in a pane) get back the soft limit
// the process found, since programs that still use select() break on
// descriptors above 1,024; a limit found already raised to the hard one (by
// the coordinator that started this session host) goes back to 1,024.

#include <sys/resource.h>

namespace marlinth::base {

inline constexpr rlim_t kSelectSafeDescriptors = 1024;

// Raises the soft limit to the hard one; once, before other threads start.
void raise_descriptor_limit();

// The limit to give a program started for the user: the one found before
// raising (see above); the current limit when nothing was raised.
rlimit descriptor_limit_for_programs();

}  // namespace marlinth::base
