// Requests about the problems found in command output.

#include <algorithm>

#include "session/request_handlers.hpp"

namespace marlinth::session {

void handle(RequestContext& context, const request::DismissProblems& dismiss) {
  dismiss_problems(context.serve.session.problems, dismiss.block);
}

// Problems live on the normal grid, so finding starts from its cursor even
// while a full-screen program shows.
void handle(RequestContext& context, const request::SetFindErrors& find) {
  const auto& engine = context.serve.session.terminal.engine();
  const uint64_t cursor_line = engine.normal_grid().top_line().value +
                               static_cast<uint64_t>(std::max(engine.normal_cursor().row.value, 0));
  set_find_errors(context.serve.session.problems, find.on, cursor_line);
}

}  // namespace marlinth::session
