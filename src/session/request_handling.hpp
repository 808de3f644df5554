#pragma once
// Acting on what clients asked for, once per serve-loop turn: every message
// waiting on the client channel is taken without waiting and handled in
// arrival order. A request changes the session, the asking client's record,
// the terminal or the program's input; answers go only to the asking client.
//
// A request from a client no longer in the table (a restricted outside
// program, or one just dropped) is still carried out where it does not need
// the client's record.

#include "base/error.hpp"
#include "session/loop_message.hpp"
#include "session/serve_state.hpp"

namespace marlinth::session {

// Fails only when a new client's sender thread cannot start.
[[nodiscard]] base::Status handle_loop_messages(ServeState& serve, LoopReceiver& messages);

}  // namespace marlinth::session
