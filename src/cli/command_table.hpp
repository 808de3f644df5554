#pragma once
// The client's command framework. A command is one row of a table: the words
// that choose it, its usage text, the options it reads into a record of its
// own, and the handler that checks, acts and reports. Everything else is done
// here, once for every command:
//   - finding the row for the command word (whole argument, case-sensitive);
//   - reading the arguments after it with the row's options, in order
//     (base/options.hpp): a missing value fails with "{} needs a value", an
//     argument the row does not take with the row's refusal;
//   - printing the usage text for a stop word ("help", "--help") with status 0;
//   - handing the record to the handler.
// A handler returns an exit status (0 on success) or an error; the program
// prints an error as "marlinth: " and its chain, and exits with status 2.
//
// A command with subcommands runs a `CommandTable` of its own with
// `run_table`: its rows are made the same way, and the table says what no
// word does.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/options.hpp"
#include "cli/cli_error.hpp"

namespace marlinth::cli {

// The arguments after the command word, untouched and in order.
using Args = base::Arguments;
using CommandResult = base::Result<int>;

// A row as the table holds it: made by `command` from a `CommandDefinition`, or
// given a `run` of its own for a command that reads its arguments itself.
struct Command {
  std::vector<std::string_view> words;
  std::function<CommandResult(Args)> run;
};

// What `command` turns into a row.
template <typename Parsed>
struct CommandDefinition {
  std::vector<std::string_view> words;
  std::string_view usage = {};
  std::vector<base::OptionRow<Parsed>> options = {};
  // An argument no option names: stored by `operand` when there is one, else
  // refused with `refusal`, a template of named fields: {option} the argument
  // as typed (`as_typed`), {command} the first word, {usage} the usage text.
  std::function<base::Status(Parsed&, std::string_view)> operand = nullptr;
  CliError refusal = CliError::UnknownOptionWithUsage;
  // Everything after "--", when the command takes it; else "--" is read as
  // any other argument.
  std::function<base::Status(Parsed&, Args)> after_dashes = nullptr;
  std::function<CommandResult(Parsed)> handler = nullptr;
};

// A word the user typed, shown as typed in a message: only its control
// characters are escaped, so it cannot reach the terminal raw.
std::string as_typed(std::string_view word);

// The refusal of `argument` by the command `word`.
base::Error refused(CliError refusal, std::string_view argument, std::string_view word,
                    std::string_view usage);

// Prints `text` on standard output; status 0.
[[nodiscard]] CommandResult print_text(std::string_view text);

namespace detail {

template <typename Parsed>
[[nodiscard]] CommandResult run_command(const CommandDefinition<Parsed>& definition, Args args) {
  const base::OptionTable<Parsed> table{
      .rows = definition.options,
      .operand = definition.operand,
      .unknown =
          [&definition](std::string_view argument) {
            return refused(definition.refusal, argument, definition.words.front(),
                           definition.usage);
          },
      .after_dashes = definition.after_dashes,
  };
  Parsed parsed{};
  auto end = base::read_options(table, args, parsed);
  if (!end) return std::unexpected(std::move(end.error()));
  if (*end == base::ReadEnd::Stopped) return print_text(definition.usage);
  return definition.handler(std::move(parsed));
}

}  // namespace detail

template <typename Parsed>
Command command(CommandDefinition<Parsed> definition) {
  Command row{definition.words, nullptr};
  row.run = [definition = std::move(definition)](Args args) {
    return detail::run_command(definition, args);
  };
  return row;
}

// A row that prints `usage` whatever follows it.
Command usage_command(std::vector<std::string_view> words, std::string_view usage);

// How a table's refusal shows the unknown word.
enum class UnknownWord : uint8_t { Quoted, AsTyped };

struct CommandTable {
  std::span<const Command> commands;
  // Shown after an unknown word, and when there is no word and no `no_word`.
  std::string_view usage;
  // A template of two "{}": the unknown word as `shown` says, then `usage`.
  CliError unknown = CliError::UnknownCommand;
  UnknownWord shown = UnknownWord::Quoted;
  std::function<CommandResult()> no_word = nullptr;
};

// The row with `word` among its words, if any.
const Command* find_command(std::span<const Command> commands, std::string_view word);

// Runs the row named by the first argument with the arguments after it.
[[nodiscard]] CommandResult run_table(const CommandTable& table, Args args);

}  // namespace marlinth::cli
