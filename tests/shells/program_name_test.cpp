/*
 * Checks how a program path is reduced to a bare shell name and how the login shell is picked from
 * the passwd entry and the SHELL variable.
 */
#include "shells/program_name.hpp"

#include <gtest/gtest.h>

#include "shells/login_shell.hpp"

namespace marlinth::shells {
namespace {

TEST(ProgramName, NormalisesShellPaths) {
  struct Case {
    std::string_view program;
    std::string_view name;
  };
  // The dash goes after the folder is cut, so "/opt/x/-Zsh" gives "zsh". Only one .exe is removed.
  for (auto [program, name] : std::initializer_list<Case>{
           {"/usr/bin/bash", "bash"},
           {"-bash", "bash"},
           {"BASH.EXE", "bash"},
           {"C:\\msys64\\usr\\bin\\bash.exe", "bash"},
           {"/opt/x/-Zsh", "zsh"},
           {".exe", ""},
           {"----", ""},
           {"", ""},
           {"x.exe.exe", "x.exe"},
           {"/usr/bin/", ""},
       }) {
    EXPECT_EQ(program_name(program), name) << program;
  }
}

// A candidate must be an absolute path and valid text; a passwd entry of "zsh" is passed over for
// SHELL.
TEST(LoginShell, PasswdWinsThenAbsoluteShellVariable) {
  using Opt = std::optional<std::string_view>;
  struct Case {
    Opt passwd;
    Opt shell;
    std::optional<std::string> expected;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"/usr/bin/zsh", "/bin/fish", "/usr/bin/zsh"},
           {"", "/bin/fish", "/bin/fish"},
           {"zsh", "/bin/fish", "/bin/fish"},
           {std::nullopt, "/bin/fish", "/bin/fish"},
           {"", "fish", std::nullopt},
           {std::nullopt, std::nullopt, std::nullopt},
           {std::nullopt, "/bin/\xff", std::nullopt},
       }) {
    EXPECT_EQ(choose_login_shell(c.passwd, c.shell), c.expected)
        << c.passwd.value_or("<none>") << " / " << c.shell.value_or("<none>");
  }
}

// The answer depends on the account running the test, so only its form is checked.
TEST(LoginShell, RealLookupGivesAnAbsolutePathOrNothing) {
  auto shell = login_shell();
  if (shell) {
    EXPECT_TRUE(shell->starts_with("/")) << *shell;
  }
}

}  // namespace
}  // namespace marlinth::shells
