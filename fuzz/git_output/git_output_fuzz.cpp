// Bytes as git (or a hook, or a folder name inside a listing) may write
// them: read as a failed run's error text, as branch lines and as a
// worktree listing in both forms. None may crash; the chosen message must
// be valid UTF-8 and short enough to come from one line; every pair, and
// every field of a worktree's record, must be a piece of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/utf8.hpp"
#include "git/git_output.hpp"

using namespace marlinth;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const git::GitError failure = git::failure_of("/src/app", input);
  if (!base::is_valid_utf8(failure.detail) || !base::is_valid_utf8(failure.text())) std::abort();
  // Each ill-formed byte widens to at most three bytes of U+FFFD.
  if (failure.detail.size() > 3 * size + 10) std::abort();
  if (failure.detail.find('\n') != std::string::npos) std::abort();

  const auto lines = git::listed_lines(input, 200);
  if (lines.size() > 200) std::abort();
  for (const auto& line : lines) {
    if (line.empty() || line.find('\n') != std::string::npos) std::abort();
    if (input.find(line) == std::string_view::npos) std::abort();
  }

  for (const auto& [branch, folder] : git::worktree_branches(input)) {
    if (input.find(branch) == std::string_view::npos) std::abort();
    if (input.find(folder) == std::string_view::npos) std::abort();
    if (branch.find('\0') != std::string::npos || folder.find('\0') != std::string::npos) {
      std::abort();
    }
  }

  for (const auto form : {git::ListingForm::NulEnded, git::ListingForm::LineEnded}) {
    for (const auto& worktree : git::listed_worktrees(input, form)) {
      const std::string_view reason =
          worktree.lock_reason ? std::string_view(*worktree.lock_reason) : std::string_view();
      for (const std::string_view field :
           {std::string_view(worktree.folder), std::string_view(worktree.head), reason}) {
        if (input.find(field) == std::string_view::npos) std::abort();
      }
    }
  }
  return 0;
}
