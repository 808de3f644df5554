// A client's tmux pane or window operation, for tmux while the session's
// program runs tmux in control mode; ignored otherwise.

#include "session/request_handlers.hpp"
#include "session/tmux_handover.hpp"

namespace marlinth::session {

void handle(RequestContext& context, const request::Tmux& tmux) {
  run_tmux_action(context.serve.session, tmux.action);
}

}  // namespace marlinth::session
