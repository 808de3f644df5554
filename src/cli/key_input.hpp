#pragma once
// `marlinth ai key set MODEL`: the key read at a hidden prompt or from a
// pipe, checked, and handed to the keychain; nothing else ever sees it.

#include <string_view>

#include "cli/command_table.hpp"

namespace marlinth::cli {

// Checks that `name` is a configured model (byte for byte), reads its key
// from standard input, and keeps it in the keychain.
[[nodiscard]] CommandResult read_key_input(std::string_view name);

}  // namespace marlinth::cli
