#pragma once
// The major version in the text `bash --version` prints ("GNU bash, version
// 5.2.15(1)-release ..." gives 5). Shell integration needs bash 4 or later:
// bash 3 does not read ENV in POSIX mode.

#include <cstdint>
#include <optional>
#include <string_view>

namespace marlinth::shells {

// The text after the first "version " up to the next one, cut at its first
// ".", trimmed, read as an unsigned 32-bit decimal (a leading "+" allowed);
// none when any step finds nothing.
std::optional<uint32_t> bash_major_version(std::string_view version_text);

inline constexpr uint32_t kFirstIntegratedBash = 4;

}  // namespace marlinth::shells
