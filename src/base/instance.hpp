#pragma once
// The instance name that separates several independent sets of programs of
// one user: 1 to 16 ASCII letters, digits, "-" or "_". Only a checked name is
// ever put into a file or socket name.

#include <optional>
#include <string_view>

namespace marlinth::base {

inline constexpr size_t kMaxInstanceLength = 16;

bool is_valid_instance_name(std::string_view name);

// MARLINTH_INSTANCE when it is set and a valid name, else none. For the crash
// handler, which must run before anything can report a bad value.
std::optional<std::string_view> valid_instance_from_environment();

}  // namespace marlinth::base
