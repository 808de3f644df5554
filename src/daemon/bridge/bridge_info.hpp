#pragma once
// The text an info channel yields: six "key=value" lines telling the
// application what bridge runs here and whether its folder can take an
// update. The folder ("place") is the one holding the bridge's executable, or
// the application bundle around it.

#include <filesystem>
#include <optional>
#include <string>

namespace marlinth::daemon::bridge {

// "version=...\nprotocol=...\nos=...\narch=...\nplace=...\nwritable=...\n";
// with no executable path, `place` is empty and `writable` false.
std::string bridge_info_text(const std::optional<std::filesystem::path>& own_executable);

// Whether a file can be made in `folder`. The test file,
// ".marlinth-write-test-{pid}", is made only when nothing has that name
// (a link planted there is never followed), and only the file made is removed.
bool place_is_writable(const std::filesystem::path& folder);

}  // namespace marlinth::daemon::bridge
