#pragma once
// The coordinator's two state files: the application's layout and its panes
// on other computers, kept in the state folder so they outlive the
// coordinator. Read once at start-up; written by every save that changes
// them; never read again while the coordinator runs.
//
// Names: "layout.toml" and "remote-panes.toml", or "layout-{instance}.toml"
// and "remote-panes-{instance}.toml". Each file is a header comment line and
// the TOML document (layout_toml.hpp). A write goes through "*.toml.new" and
// is flushed to the device (base/replace_file.hpp). A layout file that cannot be
// read as a layout is moved to "*.toml.bad" so the next save starts afresh; a
// remote-panes file that cannot is left alone.
//
// Reading never fails: whatever is wrong with a file is logged (target
// "marlinthd::layout") and the empty value is used. Only regular files are
// read, without blocking, and at most kMaxStateFileBytes of them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "ipc/frame.hpp"
#include "ipc/layout/layout.hpp"
#include "ipc/platform/runtime_dir.hpp"

namespace marlinth::daemon {

// A save arrives in one frame, so a file larger than the largest frame was
// not written by a coordinator.
inline constexpr size_t kMaxStateFileBytes = ipc::MAX_FRAME;

inline constexpr std::string_view kLayoutHeader =
    "# Marlinth's windows, tabs and panes, saved by the coordinator.\n";
inline constexpr std::string_view kRemotePanesHeader =
    "# Marlinth's panes on other computers, saved by the coordinator.\n";

// The files in the state folder; none without a state folder.
std::optional<std::filesystem::path> layout_path(const ipc::Instance& instance);
std::optional<std::filesystem::path> remote_panes_path(const ipc::Instance& instance);

// What the file holds, or the empty value. A missing file is silent; a
// layout file that cannot be read logs "reading {} failed: {}", one that
// does not hold a layout logs "{} can't be read, starting without it: {}"
// and is moved aside. A remote-panes file that does not hold the panes logs
// "{} can't be read: {}"; other failures to read it are silent.
ipc::layout::Workspace read_layout(const std::filesystem::path& path);
std::vector<ipc::layout::RemotePane> read_remote_panes(const std::filesystem::path& path);

// Replaces the file with the value; on failure the writer's error or the
// system's error text, and the file keeps what it held.
[[nodiscard]] base::Status write_layout(const std::filesystem::path& path,
                                        const ipc::layout::Workspace& workspace);
[[nodiscard]] base::Status write_remote_panes(const std::filesystem::path& path,
                                              const std::vector<ipc::layout::RemotePane>& panes);

}  // namespace marlinth::daemon
