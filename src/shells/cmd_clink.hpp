#pragma once
// How cmd.exe sessions get their prompt integration: through Clink when it
// is loaded into every cmd ("auto"), by injecting an installed Clink
// ("inject"), or without it ("off"). The settings' own enumeration, so the
// `terminal.cmd_clink` value and the session host's `--cmd-clink` agree.

#include <optional>
#include <string_view>

#include "config/settings/enums.hpp"

namespace marlinth::shells {

using CmdClink = config::CmdClink;

// Exactly "auto", "inject" or "off".
std::optional<CmdClink> parse_cmd_clink(std::string_view text);

}  // namespace marlinth::shells
