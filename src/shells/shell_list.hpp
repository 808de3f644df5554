#pragma once
// The final list of shells: discovery's result with the settings' [[shells]]
// entries applied, and the rules the list and `marlinth shells` rely on.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings/entries.hpp"
#include "shells/cmd_clink.hpp"
#include "shells/shell.hpp"

namespace marlinth::shells {

// Entries change the shell with their key (`id`, else the ID made from
// `name`) or, with a command, add one; shells are never removed, only
// hidden. cmd.exe is rated with Clink as `cmd_clink` and discovery found it.
std::vector<Shell> list_shells(const Discovery& discovery,
                               std::span<const config::ShellEntry> entries, CmdClink cmd_clink);

// Letters and digits (Unicode's, lower-cased fully), runs of anything else
// as one "-", none at either end: "  PowerShell 7 (x64)" gives
// "powershell-7-x64"; punctuation alone gives "".
std::string shell_id_from_name(std::string_view name);

// By the program's base name and whether every argument keeps integration.
IntegrationLevel integration_level(std::string_view program, std::span<const std::string> args,
                                   bool clink_ready);

// The name shells are recognised by (the rule of program_name.hpp).
std::string shell_base_name(std::string_view program);

// Windows: pwsh, else powershell, else cmd. Elsewhere the shell whose
// program is `shell_path`, as written or both resolved through links.
std::optional<Shell> find_default_shell(std::span<const Shell> shells, ShellPlatform platform,
                                        std::optional<std::string_view> shell_path);

}  // namespace marlinth::shells
