#include "daemon/git_requests.hpp"

#include "base/utf8.hpp"
#include "git/home.hpp"
#include "git/projects.hpp"
#include "git/worktree.hpp"

namespace marlinth::daemon {

ipc::CoordinatorReply list_projects(const ipc::request::ListProjects& request) {
  auto projects = git::list_projects(request.repository, request.folders);
  if (!projects) return ipc::reply::Failed{projects.error().text()};
  return ipc::reply::Projects{std::move(*projects)};
}

ipc::CoordinatorReply add_worktree(const ipc::request::AddWorktree& request) {
  auto folder = git::request_folder(request.repository);
  if (!folder) return ipc::reply::Failed{folder.error().text()};
  auto added = git::add_worktree(*folder, request.branch, request.base);
  if (!added) return ipc::reply::Failed{added.error().text()};
  return ipc::reply::Worktree{base::utf8_lossy(*added)};
}

}  // namespace marlinth::daemon
