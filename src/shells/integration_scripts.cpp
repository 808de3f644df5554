/*
 * Gives access to the built-in script table, its version stamp and the script to load by hand.
 */
#include "shells/integration_scripts.hpp"

#include <fmt/format.h>

#include "base/fnv.hpp"

namespace marlinth::shells {

std::span<const IntegrationScript, kIntegrationScriptCount> integration_scripts() {
  return std::span<const IntegrationScript, kIntegrationScriptCount>(detail::kIntegrationScripts);
}

std::string integration_version() {
  base::Fnv1a hash;
  for (const auto& script : integration_scripts()) {
    hash.feed(script.path);
    // The length is given because a plain "\0" would make an empty view. The zero byte keeps path
    // and text apart, so "ab" with "c" differs from "a" with "bc".
    hash.feed(std::string_view("\0", 1));
    hash.feed(script.text);
  }
  return fmt::format("{:016x}", hash.value());
}

std::string_view hand_loaded_script(IntegrationShell shell) {
  const auto scripts = integration_scripts();
  // These indexes count from 0 and are tied to the table's order, so reordering it means changing
  // them.
  switch (shell) {
    case IntegrationShell::Bash:
      return scripts[0].text;
    case IntegrationShell::Zsh:
      return scripts[2].text;
    case IntegrationShell::Fish:
      return scripts[3].text;
    case IntegrationShell::PowerShell:
      return scripts[4].text;
  }
  return {};
}

}  // namespace marlinth::shells
