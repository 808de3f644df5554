#pragma once
// Replacing a small state file so that a crash or a power cut leaves either
// the old content or the new, never a mix or an empty file.
//
// The bytes go to a temporary file beside the target, which is flushed to the
// device before it is renamed over the target; the folder is then flushed so
// the rename itself survives. The temporary name is fixed: callers make sure
// only one writer of a target runs at a time (the coordinator's lock and the
// lock of the value being saved do that). The file is private to the user
// (0600) since it names their folders and hosts, and a link or a FIFO
// planted at the temporary name is refused rather than followed or waited on.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace marlinth::daemon {

// Creates the target's missing parent folders (0777 before the umask), writes
// `bytes` to `temporary`, flushes it, renames it over `target` and flushes
// the folder. On failure the system's error text; `target` then keeps its
// old content unless only the last flush failed, and `temporary` may remain.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& target,
                                                            const std::filesystem::path& temporary,
                                                            std::string_view bytes);

}  // namespace marlinth::daemon
