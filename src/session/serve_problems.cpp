/*
 * Sends the problem lists whole, on connecting and after a change, and keeps a mark on each client
 * whose event did not settle so that a later broadcast tries again.
 */
#include "session/serve_problems.hpp"

#include <utility>

namespace marlinth::session {

namespace {

ipc::session::SessionEvent problems_event(const PaneProblems& problems) {
  return ipc::session::event::Problems{problems.lists};
}

}  // namespace

void send_initial_problem_events(const SessionState& session, ClientState& client) {
  if (session.problems.lists.empty()) return;
  if (!settle_event(client, problems_event(session.problems))) client.owed.problems = true;
}

void broadcast_problems(ServeState& serve) {
  PaneProblems& problems = serve.session.problems;
  // Reading the flag also clears it, so one change marks each client once. Later tries depend on
  // the client's own mark and carry the lists as they are by then.
  if (std::exchange(problems.changed, false))
    for (auto& [id, client] : serve.clients) client.owed.problems = true;
  for (auto& [id, client] : serve.clients)
    if (client.owed.problems)
      client.owed.problems = !settle_event(client, problems_event(problems));
}

}  // namespace marlinth::session
