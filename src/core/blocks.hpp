#pragma once
// Helpers for command blocks built from shell-integration marks.

#include <string>
#include <string_view>

namespace marlinth::core {

// '%' and two hex digits (either case) become that byte; everything else is
// copied. Bytes that do not form UTF-8 afterwards become U+FFFD, so the result
// is always valid text (a command line decoded from "cmdline_url=").
std::string percent_decode(std::string_view text);

}  // namespace marlinth::core
