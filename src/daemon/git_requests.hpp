#pragma once
// The coordinator's git requests: the project list and new worktrees. Each
// runs git on the thread serving the request, which waits for it (within
// git's deadlines); a failure becomes Failed with the git error's text.
// `asker` is the asking client's connection: when the client hangs up, the
// git run in progress (hooks included) ends at once and no other starts, so
// neither git nor the connection outlives it.
//
// Folders in these requests may begin with "~"; after that they must be
// absolute, since the asker's folder is not the coordinator's.

#include "ipc/platform/connection.hpp"
#include "ipc/protocol/replies.hpp"
#include "ipc/protocol/requests.hpp"

namespace marlinth::daemon {

ipc::CoordinatorReply list_projects(const ipc::request::ListProjects& request,
                                    const ipc::Connection& asker);
ipc::CoordinatorReply add_worktree(const ipc::request::AddWorktree& request,
                                   const ipc::Connection& asker);

}  // namespace marlinth::daemon
