/*
 * Builds the errors of the git operations and their wording. The factories store a kind and a
 * detail made valid UTF-8; the sentence is put together only when text() fills the detail into the
 * template describe() gives for that kind, and to_error() wraps the same sentence.
 */
#include "git/git_error.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace marlinth::git {

std::string_view describe(GitErrorKind kind) {
  switch (kind) {
    case GitErrorKind::NoGit:
      return "git wasn't found; install it, or put it on the PATH";
    case GitErrorKind::NotARepository:
      return "{} isn't in a git repository";
    case GitErrorKind::NoFolder:
      return "{} isn't there";
    case GitErrorKind::FolderTaken:
      return "{} is there already";
    case GitErrorKind::BadName:
      return "\u201c{}\u201d isn't a name git takes for a branch";
    case GitErrorKind::Git:
      return "{}";
  }
  return "";
}

GitError GitError::no_git() {
  return {GitErrorKind::NoGit, {}};
}

GitError GitError::not_a_repository(std::string_view folder) {
  return {GitErrorKind::NotARepository, base::utf8_lossy(folder)};
}

GitError GitError::no_folder(std::string_view folder) {
  return {GitErrorKind::NoFolder, base::utf8_lossy(folder)};
}

GitError GitError::folder_taken(std::string_view folder) {
  return {GitErrorKind::FolderTaken, base::utf8_lossy(folder)};
}

GitError GitError::bad_name(std::string_view name) {
  return {GitErrorKind::BadName, base::utf8_lossy(name)};
}

GitError GitError::git(std::string_view message) {
  return {GitErrorKind::Git, base::utf8_lossy(message)};
}

std::string GitError::text() const {
  // This template has no "{}", so it is returned as it stands.
  if (kind == GitErrorKind::NoGit) return std::string(describe(kind));
  // The template is known only at run time, so fmt checks it here and not while compiling. Braces
  // inside the detail are copied as they are.
  return fmt::format(fmt::runtime(describe(kind)), detail);
}

base::Error GitError::to_error() const {
  return base::Error(text());
}

}  // namespace marlinth::git
