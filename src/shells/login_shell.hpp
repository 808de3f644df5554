#pragma once
// The user's login shell: the program a session runs when it names none.
// The password database wins over SHELL; only absolute paths are taken.

#include <optional>
#include <string>
#include <string_view>

namespace marlinth::shells {

// The password-database shell of the real user when it is absolute, else
// SHELL when it is absolute UTF-8, else none.
std::optional<std::string> login_shell();

// The choice itself, apart from the lookups, so that every fallback can be
// tested: `passwd_shell` none means no entry was found.
std::optional<std::string> choose_login_shell(std::optional<std::string_view> passwd_shell,
                                              std::optional<std::string_view> shell_variable);

}  // namespace marlinth::shells
