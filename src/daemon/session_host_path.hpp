#pragma once
// Where the session host program is: beside marlinthd, or, when marlinthd
// runs inside a macOS application bundle (".../Contents/MacOS"), in the first
// helper bundle by path under "Contents/Helpers" that holds it.

#include <filesystem>

#include "base/error.hpp"

namespace marlinth::daemon {

struct SessionHostPath {
  std::filesystem::path path;
  bool in_bundle = false;  // chooses the bundle form of starting it
};

SessionHostPath find_session_host(const std::filesystem::path& own_path);

// The running program's own file; failing: "finding marlinthd's own path".
[[nodiscard]] base::Result<std::filesystem::path> own_executable();

}  // namespace marlinth::daemon
