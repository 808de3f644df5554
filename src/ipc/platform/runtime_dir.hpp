#pragma once
// The instance name and the per-user runtime directory where all programs of
// one user (and instance) meet.
//
// The directory is "$XDG_RUNTIME_DIR/marlinth{-instance}" when that variable is
// an absolute path, else "$TMPDIR/marlinth-{euid}{-instance}" (unset or empty, TMPDIR is
// /tmp); a choice of 82 bytes or more falls back to "/tmp/marlinth-{euid}..."
// so that every endpoint path (directory, "/", 16 hex digits, ".sock") stays
// below the 104-byte socket address limit. It is created mode 0700 and used only
// while it is a real directory of the effective user closed to group and
// others; nothing is cached, every use re-checks it. An unsafe directory is
// refused, never repaired.

#include <expected>
#include <optional>
#include <string>

#include "ipc/ipc_error.hpp"

namespace marlinth::ipc {

using Instance = std::optional<std::string>;

// A directory path must stay below this so its endpoints fit a socket address.
inline constexpr size_t kMaxRuntimeDirLength = 81;

// MARLINTH_INSTANCE: unset or empty gives no instance; anything but 1 to 16
// letters, digits, "-" or "_" is BadInstance.
[[nodiscard]] std::expected<Instance, IpcError> read_instance();

// The chosen directory, created and checked.
[[nodiscard]] std::expected<std::string, IpcError> runtime_dir(const Instance& instance);

// Creates `path` (mode 0700, no parents) if missing and checks it.
[[nodiscard]] std::expected<void, IpcError> ensure_runtime_dir(const std::string& path);

// The directory `runtime_dir` would choose, without touching the disk.
std::string choose_runtime_dir(const Instance& instance);

}  // namespace marlinth::ipc
