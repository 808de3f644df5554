// The command framework on a table of its own, shaped like the client's
// commands: options and operands, a program after "--", help words among the
// options, and a command with subcommands. Each case is an argument list and
// what comes of it: what the handler got, what was printed, or the error.

#include "cli/command_table.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace marlinth::cli {
namespace {

// What the handlers of the table below saw, as one line.
std::string handled;

// The comma is added only once `out` holds something, so "a" and "b" give "a,b" and no items give
// an empty string. An empty item at the front leaves no trace.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

constexpr std::string_view kSayUsage = "Usage: say [--loud] [--to NAME] WORDS...\n";
constexpr std::string_view kRunUsage = "Usage: run [--help] [--yes] [-- PROGRAM ARGS...]\n";
constexpr std::string_view kKeyUsage = "Usage: key <get KEY|set KEY VALUE|help>\n";
constexpr std::string_view kTopUsage = "Usage: top <say|run|key|pick>\n";

// `to` is an optional so that a missing --to can be told from an empty one; say writes a missing
// one as "-".
struct SayArgs {
  bool loud = false;
  std::optional<std::string> to;
  std::vector<std::string> words;
};

CommandResult say(SayArgs args) {
  // The words are joined last, so `say hi --loud` is recorded as "say loud to=- words=hi" wherever
  // the option stood.
  handled = "say " + std::string(args.loud ? "loud " : "") + "to=" + args.to.value_or("-") +
            " words=" + joined(args.words);
  return 0;
}

struct RunArgs {
  bool yes = false;
  std::vector<std::string> program;
};

// Gives 1 without --yes, so that the cases can see a handler's own status come through the table
// and not only 0.
CommandResult run(RunArgs args) {
  handled = "run " + std::string(args.yes ? "yes " : "") + "program=" + joined(args.program);
  return args.yes ? 0 : 1;
}

struct PickArgs {
  std::optional<std::string> choice;
};

CommandResult pick(PickArgs args) {
  handled = "pick " + args.choice.value_or("-");
  return 0;
}

// Shared by set and get, which declare no options: whatever follows the subcommand lands in
// operands, "--flag" included.
struct KeyArgs {
  std::vector<std::string> operands;
};

// A subcommand checks its operand count itself, before anything else.
CommandResult set_key(KeyArgs args) {
  // Checked before `handled` is written, so a refused call leaves it empty, as the case for `key
  // set a` expects.
  if (args.operands.size() != 2) {
    return std::unexpected(base::Error("set takes a KEY and a VALUE\n\n" + std::string(kKeyUsage)));
  }
  handled = "set " + args.operands[0] + "=" + args.operands[1];
  return 0;
}

CommandResult get_key(KeyArgs args) {
  handled = "get " + joined(args.operands);
  return 0;
}

// Built on the first call and shared by the later ones. `key` alone prints the usage with status
// 0, the same result as its help row gives.
const CommandTable& key_table() {
  static const std::vector<Command> kCommands{
      command<KeyArgs>({.words = {"set"},
                        .usage = kKeyUsage,
                        .operand = base::collect_operands(&KeyArgs::operands),
                        .handler = set_key}),
      command<KeyArgs>({.words = {"get"},
                        .usage = kKeyUsage,
                        .operand = base::collect_operands(&KeyArgs::operands),
                        .handler = get_key}),
      usage_command({"help", "-h", "--help"}, kKeyUsage),
  };
  // Leaves out the two fields that top_table sets, so here an unknown word is shown in quotes and
  // a missing word brings up the usage.
  static const CommandTable kTable{.commands = kCommands, .usage = kKeyUsage};
  return kTable;
}

// Each row leaves out something different. say has no after_dashes, so "--" is one more word to
// it. pick has neither operands nor a usage, so its refusal names the command instead. key hands
// the words after it to a table of its own.
const CommandTable& top_table() {
  static const std::vector<Command> kCommands{
      command<SayArgs>({
          .words = {"say", "speak"},
          .usage = kSayUsage,
          .options = {base::flag_option("--loud", &SayArgs::loud),
                      base::text_option("--to", &SayArgs::to)},
          .operand = base::collect_operands(&SayArgs::words),
          .handler = say,
      }),
      command<RunArgs>({
          .words = {"run"},
          .usage = kRunUsage,
          .options = {base::stop_word<RunArgs>("--help"),
                      base::flag_option("--yes", &RunArgs::yes)},
          .after_dashes =
              [](RunArgs& args, Args after) {
                // Gets what stands after "--" without reading options in it: in `run --yes -- vim
                // --yes` the first --yes sets the flag and the second belongs to the program.
                args.program.assign(after.begin(), after.end());
                return base::Status{};
              },
          .handler = run,
      }),
      command<PickArgs>({
          .words = {"pick"},
          .options = {base::text_option("--choice", &PickArgs::choice)},
          .refusal = CliError::UnknownOptionFor,
          .handler = pick,
      }),
      Command{{"key"}, [](Args args) { return run_table(key_table(), args); }},
  };
  // AsTyped shows an unknown word without quotes. no_word takes the place of printing the usage
  // when there are no arguments at all.
  static const CommandTable kTable{
      .commands = kCommands,
      .usage = kTopUsage,
      .shown = UnknownWord::AsTyped,
      .no_word =
          [] {
            handled = "no word";
            return CommandResult(0);
          },
  };
  return kTable;
}

// Runs `args` through the table with standard output caught.
struct Outcome {
  std::string result;  // "status N" or "error: " and the chain
  std::string out;
};

// Swaps descriptor 1 for a pipe while the table runs, then puts the old one back. Only what is
// written to the descriptor in between is caught.
Outcome run_top(const std::vector<std::string_view>& args) {
  std::array<int, 2> pipe_ends{};
  if (::pipe(pipe_ends.data()) != 0) return {"pipe failed", ""};
  // Kept so that standard output can be restored. The pipe's write end is closed once it is
  // copied, which leaves descriptor 1 as the only way in.
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(pipe_ends[1], STDOUT_FILENO);
  ::close(pipe_ends[1]);
  // Nothing reads the pipe until this returns, so the output has to fit in the pipe's buffer or
  // the write would wait for ever. The one-line usages here are far below that.
  const CommandResult result = run_table(top_table(), args);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  std::string out;
  std::array<char, 4096> chunk{};
  // Restoring standard output closed the last write end, so read gives 0 once the pipe is empty.
  // Were that end still open here, this loop would hang.
  for (ssize_t got; (got = ::read(pipe_ends[0], chunk.data(), chunk.size())) > 0;) {
    out.append(chunk.data(), static_cast<size_t>(got));
  }
  ::close(pipe_ends[0]);
  return {result ? "status " + std::to_string(*result) : "error: " + result.error().chain(), out};
}

TEST(CommandTable, ArgumentsReachTheHandlerOrTheRightMessage) {
  struct Case {
    std::vector<std::string_view> args;
    std::string result;
    std::string handled;  // empty: no handler ran
    std::string out;
  };
  const std::string run_usage(kRunUsage);
  const std::string key_usage(kKeyUsage);
  const std::string top_usage(kTopUsage);
  // Options are read from left to right. `run --yes --help --bogus` stops at --help and never
  // reaches the bad option, while `run --bogus --help` fails on it first. In `speak --to --loud
  // --to Ann` the first --to takes "--loud" as its value and the second replaces it, so `loud`
  // stays false. The bytes c2 9b are the control character U+009B.
  const Case cases[] = {
      {{}, "status 0", "no word", ""},
      {{"say", "hi", "--loud", "-x", "--", "there"},
       "status 0",
       "say loud to=- words=hi,-x,--,there",
       ""},
      {{"speak", "--to", "--loud", "--to", "Ann"}, "status 0", "say to=Ann words=", ""},
      {{"say", "--to"}, "error: --to needs a value", "", ""},
      {{"run", "--yes", "--", "vim", "--yes"}, "status 0", "run yes program=vim,--yes", ""},
      {{"run"}, "status 1", "run program=", ""},
      {{"run", "--yes", "--help", "--bogus"}, "status 0", "", run_usage},
      {{"run", "--bogus", "--help"}, "error: unknown option --bogus\n\n" + run_usage, "", ""},
      {{"run", "vim"}, "error: unknown option vim\n\n" + run_usage, "", ""},
      {{"pick", "--choice", "a", "b\x1b"},
       "error: unknown option b\\u{1b} for `marlinth pick`",
       "",
       ""},
      {{"pick", "--"}, "error: unknown option -- for `marlinth pick`", "", ""},
      {{"key"}, "status 0", "", key_usage},
      {{"key", "--help", "extra"}, "status 0", "", key_usage},
      {{"key", "set", "a", "b"}, "status 0", "set a=b", ""},
      {{"key", "set", "a"}, "error: set takes a KEY and a VALUE\n\n" + key_usage, "", ""},
      {{"key", "get", "--flag"}, "status 0", "get --flag", ""},
      {{"key", "Set"}, "error: unknown command \"Set\"\n\n" + key_usage, "", ""},
      {{"SAY"}, "error: unknown command SAY\n\n" + top_usage, "", ""},
      {{"S\tA\"Y\xc2\x9b"}, "error: unknown command S\\tA\"Y\\u{9b}\n\n" + top_usage, "", ""},
      {{"key", "S\te\"t"}, "error: unknown command \"S\\te\\\"t\"\n\n" + key_usage, "", ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto arg : c.args) shown.append(" ").append(arg);
    // Each handler overwrites this, but a case that runs none would otherwise still see the text
    // of the case before it.
    handled.clear();
    const Outcome outcome = run_top(c.args);
    EXPECT_EQ(outcome.result, c.result) << shown;
    EXPECT_EQ(handled, c.handled) << shown;
    EXPECT_EQ(outcome.out, c.out) << shown;
  }
}

TEST(CommandTable, FindsRowsByAnyOfTheirWords) {
  const auto& commands = top_table().commands;
  ASSERT_NE(find_command(commands, "speak"), nullptr);
  // Compares addresses: both words must lead to the same row, not to two rows alike.
  EXPECT_EQ(find_command(commands, "speak"), find_command(commands, "say"));
  // Neither the start of a word nor an empty word finds a row; a command has to be typed in full.
  EXPECT_EQ(find_command(commands, "sa"), nullptr);
  EXPECT_EQ(find_command(commands, ""), nullptr);
}

}  // namespace
}  // namespace marlinth::cli
