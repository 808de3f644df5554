#pragma once
// Which client's window size the terminal takes: among the clients that told
// their size, the most recently active one (highest activity stamp); with
// none, the terminal keeps its size. A client whose size is not followed is
// told so (`SessionEvent::SizeNotFollowed`, protocol 31 and later).

#include <optional>

#include "base/term_size.hpp"
#include "session/serve_state.hpp"

namespace marlinth::session {

std::optional<ClientId> followed_client(const ClientTable& clients);

// Makes the client the most recently active one; the terminal takes its size
// when it has one that differs.
void touch_client(ServeState& serve, ClientId id);

// The terminal and the program's pty take `size`; every view returns to the
// live screen and gets an update.
void resize_terminal(ServeState& serve, const base::TermSize& size);

void send_size_not_followed(ClientTable& clients);

}  // namespace marlinth::session
