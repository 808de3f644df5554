#pragma once
// The fixed texts of the client: the help text (`marlinth help`), printed
// exactly as it stands, and the `marlinth version` block.

#include <string>
#include <string_view>

namespace marlinth::cli {

// The whole help text, the pane-command block in place; every line ends with
// a newline.
std::string_view help_text();

// The seven lines of `marlinth version`, labels padded to 11 characters.
std::string version_block();

}  // namespace marlinth::cli
