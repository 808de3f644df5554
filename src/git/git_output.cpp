#include "git/git_output.hpp"

#include "base/trim.hpp"
#include "base/utf8.hpp"

namespace marlinth::git {
namespace {

// Calls `take` with each line of `text` (split at line feeds, a carriage
// return before the line feed dropped) until it returns false.
template <typename Take>
void each_line(std::string_view text, Take take) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!take(line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

std::string_view without_repeated_prefix(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return text;
}

}  // namespace

std::string failure_message(std::string_view error_text) {
  const std::string text = base::utf8_lossy(error_text);
  std::string_view marked;
  std::string_view first;
  bool found_first = false;
  each_line(text, [&](std::string_view line) {
    line = base::trim_white_space(line);
    if (line.starts_with("fatal:") || line.starts_with("error:")) {
      marked = line;
      return false;
    }
    if (!found_first && !line.empty()) {
      first = line;
      found_first = true;
    }
    return true;
  });
  std::string_view chosen = !marked.empty() ? marked : found_first ? first : "git failed";
  chosen = without_repeated_prefix(chosen, "fatal:");
  chosen = without_repeated_prefix(chosen, "error:");
  return std::string(base::trim_white_space(chosen));
}

GitError failure_of(std::string_view folder, std::string_view error_text) {
  std::string message = failure_message(error_text);
  if (message.find("not a git repository") != std::string::npos) {
    return GitError::not_a_repository(folder);
  }
  return GitError::git(message);
}

std::vector<std::string> listed_lines(std::string_view output, size_t limit) {
  std::vector<std::string> lines;
  each_line(output, [&](std::string_view line) {
    if (lines.size() >= limit) return false;
    line = base::trim_white_space(line);
    if (!line.empty()) lines.emplace_back(line);
    return true;
  });
  return lines;
}

std::vector<WorktreeBranch> worktree_branches(std::string_view listing) {
  constexpr std::string_view kFolderField = "worktree ";
  constexpr std::string_view kBranchField = "branch refs/heads/";
  std::vector<WorktreeBranch> branches;
  std::string_view folder;
  bool have_folder = false;
  while (!listing.empty()) {
    const size_t end = listing.find('\0');
    const std::string_view field = listing.substr(0, end);
    if (field.empty()) {
      have_folder = false;
    } else if (field.starts_with(kFolderField)) {
      folder = field.substr(kFolderField.size());
      have_folder = true;
    } else if (field.starts_with(kBranchField) && have_folder) {
      branches.push_back({std::string(field.substr(kBranchField.size())), std::string(folder)});
    }
    if (end == std::string_view::npos) break;
    listing.remove_prefix(end + 1);
  }
  return branches;
}

}  // namespace marlinth::git
