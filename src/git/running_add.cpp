/*
 * Tells whether a `git worktree add` of the current effective user is running from inside one of
 * the given worktrees, by scanning /proc. Each process is tested by owner, then command line, then
 * working folder, and the first match ends the scan. A scan that breaks off counts as a running
 * add.
 */
#include "git/running_add.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/read_file.hpp"

namespace marlinth::git {
namespace {

// A command line is a few hundred bytes; this bounds what a hostile one costs.
constexpr size_t kMaxCommandLine = 64 << 10;

// Splits at NUL bytes: "git\0worktree\0add\0" gives three arguments, and a last one without its
// NUL is kept. The views point into the given buffer, which must outlive them.
std::vector<std::string_view> arguments_of(std::string_view command_line) {
  std::vector<std::string_view> args;
  while (!command_line.empty()) {
    const size_t end = command_line.find('\0');
    args.push_back(command_line.substr(0, end));
    if (end == std::string_view::npos) break;
    command_line.remove_prefix(end + 1);
  }
  return args;
}

// git's options may stand between "git" and "worktree" (-C FOLDER, -c
// NAME=VALUE), and the add's own between "add" and its folder.
bool is_worktree_add(const std::vector<std::string_view>& args) {
  if (args.empty() || std::filesystem::path(args.front()).filename() != "git") return false;
  const auto worktree = std::ranges::find(args, std::string_view("worktree"));
  // The search starts at "worktree", so an earlier "add" does not count; without "worktree" the
  // range is empty and the result is false.
  return std::find(worktree, args.end(), std::string_view("add")) != args.end();
}

bool is_process_id(const std::string& name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; });
}

// Compares whole path components: /src/app holds /src/app and /src/app/lib but not /src/apple. The
// comparison is textual, so a worktree spelled through a symbolic link does not match.
bool inside(const std::string& folder, const std::string& worktree) {
  if (!folder.starts_with(worktree)) return false;
  return folder.size() == worktree.size() || worktree.ends_with('/') ||
         folder[worktree.size()] == '/';
}

// A process may end between these steps; whatever can then no longer be read makes it count as no
// match.
bool adds_in(const std::filesystem::path& process, uid_t user,
             const std::vector<std::string>& worktrees) {
  struct stat owner {};
  if (::stat(process.c_str(), &owner) != 0 || owner.st_uid != user) return false;
  auto command_line = base::read_regular_file(process / "cmdline", kMaxCommandLine);
  if (!command_line || !is_worktree_add(arguments_of(*command_line))) return false;
  std::error_code error;
  const std::string folder = std::filesystem::read_symlink(process / "cwd", error).string();
  return !error && std::ranges::any_of(worktrees, [&](const std::string& worktree) {
    return inside(folder, worktree);
  });
}

}  // namespace

bool worktree_add_running(const std::vector<std::string>& worktrees) {
  const uid_t user = ::geteuid();
  std::error_code error;
  for (std::filesystem::directory_iterator process("/proc", error), end; !error && process != end;
       process.increment(error)) {
    if (!is_process_id(process->path().filename().string())) continue;
    if (adds_in(process->path(), user, worktrees)) return true;
  }
  // An error also ends the loop, and is answered with true because the unread processes might
  // include an add.
  return static_cast<bool>(error);
}

}  // namespace marlinth::git
