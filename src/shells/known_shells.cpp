/*
 * Sorts a program into an integration shell, another known shell, or neither. Both lookups first
 * reduce it with program_name, so the names compared here must be lower case, without folder or
 * ".exe".
 */
#include "shells/known_shells.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "shells/program_name.hpp"

namespace marlinth::shells {
namespace {

constexpr std::array<std::string_view, 15> kShellsWithoutIntegration{
    "sh",   "nu",   "ksh",  "csh",  "ion",   "cmd",    "wsl",    "dash",
    "mksh", "oksh", "yash", "tcsh", "xonsh", "elvish", "busybox"};

}  // namespace

std::optional<IntegrationShell> integration_shell(std::string_view program) {
  const std::string name = program_name(program);
  if (name == "bash") return IntegrationShell::Bash;
  if (name == "zsh") return IntegrationShell::Zsh;
  if (name == "fish") return IntegrationShell::Fish;
  if (name == "pwsh" || name == "powershell") return IntegrationShell::PowerShell;
  return std::nullopt;
}

bool other_known_shell(std::string_view program) {
  // The table leaves out the integration shells, so without this test "bash" would count as
  // unknown.
  if (integration_shell(program)) return true;
  return std::ranges::find(kShellsWithoutIntegration, program_name(program)) !=
         kShellsWithoutIntegration.end();
}

}  // namespace marlinth::shells
