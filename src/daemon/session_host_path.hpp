#pragma once
// Where the session host program is: beside marlinthd, or, when marlinthd
// runs inside a macOS application bundle (".../Contents/MacOS"), in the first
// helper bundle by path under "Contents/Helpers" that holds it.

#include <filesystem>

namespace marlinth::daemon {

struct SessionHostPath {
  std::filesystem::path path;
  bool in_bundle = false;  // chooses the bundle form of starting it
};

SessionHostPath find_session_host(const std::filesystem::path& own_path);

}  // namespace marlinth::daemon
