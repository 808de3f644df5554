#pragma once
// Small text rules for Windows paths and names, shared by the Windows shell
// discovery, the Clink search and the cmd.exe launch. They only build text:
// nothing here touches a file.

#include <string>
#include <string_view>

namespace marlinth::shells {

// The base without its trailing "\" and "/", one "\", then the relative part.
std::string join_windows_path(std::string_view base, std::string_view relative);

// ASCII letters A-Z lower-cased; every other byte as it is.
std::string lower_ascii(std::string_view text);

}  // namespace marlinth::shells
