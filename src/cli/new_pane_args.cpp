/*
 * Builds the command row for the word and flags a caller names, and wraps the caller's handler in
 * a lambda that runs after parsing. The order inside that lambda matters: a shell given together
 * with a program is refused before anything is made on disk, `folder` is filled before the
 * worktree step reads it, and the worktree step rewrites `cwd` before check_new_pane looks at it.
 * The first failure ends the chain, so the handler only gets arguments that passed every step.
 */
#include "cli/new_pane_args.hpp"

#include <filesystem>

#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "cli/new_pane_checks.hpp"
#include "git/worktree.hpp"

namespace marlinth::cli {
namespace {

// `-- vim a b` gives the program "vim" and the arguments "a" and "b". A "--" with nothing behind
// it is accepted and leaves `program` unset.
[[nodiscard]] base::Status take_program(NewPaneArgs& parsed, Args after) {
  if (after.empty()) return {};
  parsed.program = std::string(after.front());
  parsed.args.assign(after.begin() + 1, after.end());
  return {};
}

// The row and its lambda keep a view of the flag, so the text must outlive the command; the copy
// is made only when the flag is met.
base::OptionRow<NewPaneArgs> collected_flag(std::string_view flag) {
  return {flag, base::OptionKind::Flag, [flag](NewPaneArgs& parsed, std::string_view) {
            parsed.flags.emplace_back(flag);
            return base::Status{};
          }};
}

// With --worktree, makes the worktree and points the new pane's folder at it.
[[nodiscard]] base::Status open_in_worktree(NewPaneArgs& parsed) {
  if (!parsed.worktree) return {};
  if (!parsed.folder) return std::unexpected(cli_error(CliError::WorktreeFolderUnknown));
  auto made = make_worktree(*parsed.folder, *parsed.worktree);
  if (!made) {
    return std::unexpected(
        cli_error(CliError::WorktreeFailed, *parsed.worktree).because(made.error().to_error()));
  }
  // Both fields change together, since handlers read one or the other. A --cwd that chose the
  // repository is replaced here.
  parsed.cwd = parsed.folder = base::utf8_lossy(*made);
  return {};
}

}  // namespace

std::optional<std::string> current_folder_text() {
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return base::utf8_lossy(folder.native());
}

std::expected<std::string, git::GitError> make_worktree(const std::string& folder,
                                                        const std::string& branch) {
  return git::add_worktree(folder, branch, std::nullopt);
}

Command new_pane_command(std::string_view word, std::vector<std::string_view> flags,
                         CommandResult (*handler)(NewPaneArgs)) {
  std::vector<base::OptionRow<NewPaneArgs>> options{
      base::text_option("--pane", &NewPaneArgs::pane),
      base::text_option("--cwd", &NewPaneArgs::cwd),
      base::text_option("--shell", &NewPaneArgs::shell),
      base::text_option("--worktree", &NewPaneArgs::worktree),
  };
  for (const auto flag : flags) options.push_back(collected_flag(flag));
  return command<NewPaneArgs>({
      .words = {word},
      .options = std::move(options),
      .refusal = CliError::UnknownNewPaneOption,
      .after_dashes = take_program,
      .handler = [handler](NewPaneArgs parsed) -> CommandResult {
        if (parsed.shell && parsed.program) {
          return std::unexpected(cli_error(CliError::ShellAndProgram));
        }
        // This may stay empty when the current folder can't be read; open_in_worktree refuses that
        // case, and without --worktree parsing goes on.
        parsed.folder = parsed.cwd ? parsed.cwd : current_folder_text();
        if (auto opened = open_in_worktree(parsed); !opened) {
          return std::unexpected(std::move(opened.error()));
        }
        if (auto checked = check_new_pane(parsed); !checked) {
          return std::unexpected(std::move(checked.error()));
        }
        return handler(std::move(parsed));
      },
  });
}

}  // namespace marlinth::cli
