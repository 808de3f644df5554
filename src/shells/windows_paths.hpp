#pragma once
// Joining Windows paths, shared by the Windows shell
// discovery, the Clink search and the cmd.exe launch. They only build text:
// nothing here touches a file.

#include <string>
#include <string_view>

namespace marlinth::shells {

// The base without its trailing "\" and "/", one "\", then the relative part.
std::string join_windows_path(std::string_view base, std::string_view relative);

}  // namespace marlinth::shells
