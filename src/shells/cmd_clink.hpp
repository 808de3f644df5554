#pragma once
// How cmd.exe sessions get their prompt integration: through Clink when it
// is installed ("auto"), by injecting Clink ("inject"), or without it ("off").

#include <optional>
#include <string_view>

namespace marlinth::shells {

enum class CmdClink { Auto, Inject, Off };

// Exactly "auto", "inject" or "off".
std::optional<CmdClink> parse_cmd_clink(std::string_view text);

}  // namespace marlinth::shells
