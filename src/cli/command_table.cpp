/*
 * Picks a row by the first argument and runs it with the arguments after that. run_table leaves
 * the search to find_command, which takes the first row holding the word. A row's run may call
 * run_table on a table of its own, which is how subcommands nest.
 */
#include "cli/command_table.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/quote.hpp"
#include "cli/output.hpp"

namespace marlinth::cli {

std::string as_typed(std::string_view word) {
  return base::escape_controls(word, base::Tabs::Escape);
}

base::Error refused(CliError refusal, std::string_view argument, std::string_view word,
                    std::string_view usage) {
  // These names are the only ones a refusal's text may use; fmt throws for a field it can't find.
  return base::Error(fmt::format(fmt::runtime(describe(refusal)),
                                 fmt::arg("option", as_typed(argument)), fmt::arg("command", word),
                                 fmt::arg("usage", usage)));
}

CommandResult print_text(std::string_view text) {
  if (auto written = write_out(text); !written) return std::unexpected(written.error());
  return 0;
}

Command usage_command(std::vector<std::string_view> words, std::string_view usage) {
  // The row keeps a view, not a copy, so the usage text has to outlive it.
  return Command{std::move(words), [usage](Args) { return print_text(usage); }};
}

const Command* find_command(std::span<const Command> commands, std::string_view word) {
  for (const auto& command : commands) {
    if (std::ranges::find(command.words, word) != command.words.end()) return &command;
  }
  return nullptr;
}

CommandResult run_table(const CommandTable& table, Args args) {
  if (args.empty()) return table.no_word ? table.no_word() : print_text(table.usage);
  const Command* command = find_command(table.commands, args.front());
  if (command == nullptr) {
    const std::string shown =
        table.shown == UnknownWord::Quoted ? base::quoted(args.front()) : as_typed(args.front());
    return std::unexpected(cli_error(table.unknown, shown, table.usage));
  }
  return command->run(args.subspan(1));
}

}  // namespace marlinth::cli
