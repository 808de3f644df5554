/*
 * Finds the login shell in two steps: login_shell gathers both candidates, the password entry's
 * shell and SHELL, and choose_login_shell picks one without any lookup of its own.
 */
#include "shells/login_shell.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/utf8.hpp"

namespace marlinth::shells {
namespace {

// getpwuid_r says how much room it needs only by failing; start where
// glibc's own suggestion usually lands and stop where no real entry reaches.
constexpr size_t kFirstPasswdBuffer = 4096;
constexpr size_t kMaxPasswdBuffer = 1024 * 1024;

std::optional<std::string> passwd_shell() {
  std::vector<char> buffer(kFirstPasswdBuffer);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the buffer was too small. It doubles from 4096 bytes up to 1 MiB; an ERANGE at
    // that size ends in none below.
    if (rc == ERANGE && buffer.size() < kMaxPasswdBuffer) {
      buffer.assign(buffer.size() * 2, '\0');
      continue;
    }
    // A user without an entry gives rc 0 and a null `found`, so both are tested.
    if (rc != 0 || found == nullptr || entry.pw_shell == nullptr) return std::nullopt;
    // pw_shell points into `buffer`, which dies with this call, so the text is copied out.
    return std::string(entry.pw_shell);
  }
}

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

}  // namespace

std::optional<std::string> choose_login_shell(std::optional<std::string_view> passwd_shell,
                                              std::optional<std::string_view> shell_variable) {
  if (passwd_shell && is_absolute(*passwd_shell)) return std::string(*passwd_shell);
  if (shell_variable && is_absolute(*shell_variable) && base::is_valid_utf8(*shell_variable))
    return std::string(*shell_variable);
  return std::nullopt;
}

std::optional<std::string> login_shell() {
  auto from_passwd = passwd_shell();
  const char* shell = std::getenv("SHELL");
  // The views point into `from_passwd` and the environment; the result is a string of its own.
  return choose_login_shell(
      from_passwd ? std::optional<std::string_view>(*from_passwd) : std::nullopt,
      shell ? std::optional<std::string_view>(shell) : std::nullopt);
}

}  // namespace marlinth::shells
