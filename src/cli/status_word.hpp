#pragma once
// The words `marlinth status` takes, compared with ASCII letters folded to
// lower case: working/busy, waiting/blocked/input, done/idle. "clear" (only
// in lower case) is the command's own and is not a status word.

#include <optional>
#include <string_view>

#include "core/status_word.hpp"

namespace marlinth::cli {

std::optional<core::StatusWord> parse_status_word(std::string_view word);

}  // namespace marlinth::cli
