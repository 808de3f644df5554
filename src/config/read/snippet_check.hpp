#pragma once
// The test a snippet entry must pass before the loader keeps it. Its
// messages quote a text as quoted_text.hpp says.
//
// Lengths count characters (code points) of the text as written; white space
// (Unicode White_Space) is trimmed only to see whether a name or command is
// blank. Control characters are U+0000-U+001F and U+007F-U+009F.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "config/settings/entries.hpp"

namespace marlinth::config {

inline constexpr size_t kSnippetNameMax = 60;
inline constexpr size_t kSnippetCommandMax = 8192;
inline constexpr size_t kSnippetDescriptionMax = 200;
inline constexpr size_t kSnippetGroupMax = 40;

// Nothing when the snippet may be kept, else the message of its first fault.
std::optional<std::string> check_snippet(const Snippet& snippet);

}  // namespace marlinth::config
