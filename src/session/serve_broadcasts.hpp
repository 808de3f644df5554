#pragma once
// What the session collected during a turn, told to every client that speaks
// a protocol knowing it, in this order, which clients rely on: the command
// blocks (serve_blocks.hpp), the notifications, the tmux state
// (serve_tmux.hpp), the top status and the status list, the problem lists
// (serve_problems.hpp), the progress (the statuses in serve_statuses.hpp),
// the working directory (to each client whose last path differs), the
// program's clipboard requests, in the order they came, the block labels, the
// trigger highlights erased and then those found, and the images the store
// dropped (send_images.hpp). A client whose queue is full loses a clipboard
// request, a highlight or an image removal event, nothing more. Each source
// is cleared after its broadcast, also when no client took it.

#include <optional>
#include <string>

#include "session/serve_state.hpp"

namespace marlinth::session {

// The final turn holds nothing back (see broadcast_blocks).
void broadcast_changes(ServeState& serve, bool final_turn);

// The working directory as clients get it: the text the shell reported, and
// the same folder in the host's spelling when it is on this computer and the
// shell spells paths differently.
struct WorkingDirectoryEvent {
  std::string path;
  std::optional<std::string> host_path;
};
WorkingDirectoryEvent working_directory_event(const SessionState& session, const std::string& text);

}  // namespace marlinth::session
