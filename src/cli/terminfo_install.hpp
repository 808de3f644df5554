#pragma once
// Installing Marlinth's terminfo entry (shells/terminfo_entry.hpp) with tic:
// for this user, in ~/.terminfo, or on another computer over ssh; and the
// state file "terminfo-hosts", one line per host that got the entry, only
// ever appended to, under the file's lock (base/file_lock.hpp).
//
// Every run of tic or ssh has a deadline (below); one that passes it is
// killed and fails as the run would have.

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace marlinth::cli {

// tic compiles the entry in well under a second; this covers a loaded disk.
inline constexpr std::chrono::seconds kLocalTicDeadline{30};
// The user may have to type a password or confirm a host key.
inline constexpr std::chrono::seconds kRemoteInstallDeadline{300};

// Installs the entry in HOME/.terminfo; the folder it went to.
[[nodiscard]] base::Result<std::filesystem::path> install_terminfo_here();

// Installs the entry on the host `ssh_args` reach (they come before ssh's
// remote command) and appends `key` to terminfo-hosts.
[[nodiscard]] base::Status install_terminfo_over_ssh(std::span<const std::string> ssh_args,
                                                     std::string_view key);

// The lines of terminfo-hosts; empty when there is no state folder or the
// file cannot be read.
std::vector<std::string> known_terminfo_hosts();

}  // namespace marlinth::cli
