#pragma once
// The home folder and the folders users name relative to it.
//
// The home folder is HOME when it is set and not empty, else the current
// user's entry in the user database; it may be unknown. Paths are byte
// strings; "component by component" compares them as path components, so
// "/a//b/" and "/a/b" are the same path and "/a/bc" does not lie inside "/a/b".

#include <compare>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "git/git_error.hpp"

namespace marlinth::git {

std::optional<std::string> home_folder();

// `text` trimmed of white space; "~" alone, or "~" followed by "/" or "\",
// becomes the home folder joined with the rest after its leading slashes and
// backslashes. Every other text ("~user" included), and every text while
// the home folder is unknown, comes back trimmed but otherwise unchanged.
std::string expand_home(std::string_view text);

// The path for display: "~" for the home folder, "~/" and the rest for a
// path inside it, else the path itself; ill-formed UTF-8 becomes U+FFFD.
std::string tilde_path(std::string_view path);

// Whether two paths are the same, component by component.
bool same_path(std::string_view a, std::string_view b);
// Paths in order component by component, each component by its bytes.
std::strong_ordering compare_paths(std::string_view a, std::string_view b);

// A folder named in a request to the coordinator: `expand_home`, then
// NoFolder unless the result is absolute, since a relative folder would be
// taken relative to the coordinator's own folder, which the asker knows
// nothing of.
[[nodiscard]] std::expected<std::string, GitError> request_folder(std::string_view text);

}  // namespace marlinth::git
