// Requests for parts of a session this host does not keep: tmux. Each is
// taken and answered as the protocol requires, so a client never waits on it,
// and is otherwise left alone.

#include "logging/log_setup.hpp"
#include "session/log_targets.hpp"
#include "session/request_handlers.hpp"

namespace marlinth::session {

namespace {

void not_kept(const RequestContext& context, std::string_view what) {
  logging::logger(kServerLog)
      ->debug("client {} asked about {}, which this session host does not keep", context.id, what);
}

}  // namespace

void handle(RequestContext& context, const request::Tmux&) {
  not_kept(context, "tmux");
}

}  // namespace marlinth::session
