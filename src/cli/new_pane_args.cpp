#include "cli/new_pane_args.hpp"

#include <algorithm>
#include <filesystem>

#include "base/quote.hpp"
#include "base/utf8.hpp"
#include "cli/cli_error.hpp"

namespace marlinth::cli {

std::optional<std::string> current_folder_text() {
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return base::utf8_lossy(folder.native());
}

base::Result<NewPaneArgs> parse_new_pane_args(Args args,
                                              std::span<const std::string_view> allowed_flags) {
  NewPaneArgs parsed;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      if (i + 1 < args.size()) {
        parsed.program = args[i + 1];
        parsed.args.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 2, args.end());
      }
      break;
    }
    std::optional<std::string>* value = nullptr;
    if (arg == "--pane") value = &parsed.pane;
    if (arg == "--cwd") value = &parsed.cwd;
    if (arg == "--shell") value = &parsed.shell;
    if (value != nullptr) {
      if (i + 1 >= args.size()) return std::unexpected(cli_error(CliError::NeedsValue, arg));
      *value = args[++i];
    } else if (std::ranges::find(allowed_flags, arg) != allowed_flags.end()) {
      parsed.flags.push_back(arg);
    } else {
      return std::unexpected(cli_error(CliError::UnknownNewPaneOption, base::quoted(arg)));
    }
  }
  if (parsed.shell && parsed.program) return std::unexpected(cli_error(CliError::ShellAndProgram));
  parsed.folder = parsed.cwd ? parsed.cwd : current_folder_text();
  return parsed;
}

}  // namespace marlinth::cli
