/*
 * Turns each of the two git requests into one call on the git layer and its result into a reply.
 * The handlers keep no state: each blocks its thread until git ends.
 */
#include "daemon/git_requests.hpp"

#include "base/utf8.hpp"
#include "git/home.hpp"
#include "git/projects.hpp"
#include "git/worktree.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::daemon {
namespace {

// The deadlines hold only the connection's descriptor number, so `asker` must stay open until the
// git call returns.
git::GitDeadlines deadlines_for(const ipc::Connection& asker) {
  git::GitDeadlines deadlines;
  deadlines.asker = asker.reader.fd();
  return deadlines;
}

ipc::CoordinatorReply failed(const git::GitError& error) {
  if (error == git::GitError::git(git::kAskerGone)) {
    logging::logger("marlinthd")->info("ended a git run: its client went away");
  }
  return ipc::reply::Failed{error.text()};
}

}  // namespace

ipc::CoordinatorReply list_projects(const ipc::request::ListProjects& request,
                                    const ipc::Connection& asker) {
  auto projects = git::list_projects(request.repository, request.folders, deadlines_for(asker));
  if (!projects) return failed(projects.error());
  return ipc::reply::Projects{std::move(*projects)};
}

ipc::CoordinatorReply add_worktree(const ipc::request::AddWorktree& request,
                                   const ipc::Connection& asker) {
  auto folder = git::request_folder(request.repository);
  // This error skips `failed` because no git run has started that a hang-up could end.
  if (!folder) return ipc::reply::Failed{folder.error().text()};
  auto added = git::add_worktree(*folder, request.branch, request.base, deadlines_for(asker));
  if (!added) return failed(added.error());
  // Path bytes that aren't UTF-8 are replaced in the reply.
  return ipc::reply::Worktree{base::utf8_lossy(*added)};
}

}  // namespace marlinth::daemon
