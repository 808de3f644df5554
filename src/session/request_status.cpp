// Requests about what the pane shows besides its screen: a notification from
// a client (the `notify` command, hooks of coding agents), a status word set
// for the pane, and whether a silent agent's state may be guessed. None needs
// the asking client's record, so an outside program may send the first two.

#include "session/request_handlers.hpp"

namespace marlinth::session {

void handle(RequestContext& context, const request::Notify& notify) {
  notify_from_client(context.serve.session.status, notify.title, notify.body, notify.source);
}

void handle(RequestContext& context, const request::SetStatus& status) {
  set_client_status(context.serve.session.status, status.status);
}

void handle(RequestContext& context, const request::SetGuessAgents& guess) {
  set_guess_agents(context.serve.session.status, guess.on);
}

}  // namespace marlinth::session
