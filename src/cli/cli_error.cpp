/*
 * Maps each failure kind to a fixed text through one switch. Kinds reported with arguments have
 * their text used as an fmt format at run time, by cli_error for positional fields and by refused
 * for named ones. The compiler can't match fields with arguments there, so a change to the number,
 * order or names of the fields has to be made together with the calls that fill them. The views
 * point at string literals and stay valid for the whole run.
 */
#include "cli/cli_error.hpp"

namespace marlinth::cli {

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// kind added without a text.
std::string_view describe(CliError error) {
  switch (error) {
    case CliError::UnknownCommand:
      // run_table fills the first field with the unknown word and the second with the table's
      // usage. A kind put in CommandTable::unknown has to take the same two in the same order.
      return "unknown command {}\n\n{}";
    case CliError::UnknownOptionFor:
      // refused offers option, command and usage to every refusal; fmt ignores those a text
      // doesn't name, so this one can leave out the usage.
      return "unknown option {option} for `marlinth {command}`";
    case CliError::UnknownOptionWithUsage:
      return "unknown option {option}\n\n{usage}";
    case CliError::UnknownNewPaneOption:
      return "unknown option {option}; put the program after `--`";
    case CliError::ShellAndProgram:
      return "give --shell or a program after `--`, not both";
    case CliError::NoSuchFolder:
      return "there's no folder {}";
    case CliError::NoSuchShell:
      return "there's no shell {} on this computer";
    case CliError::WorktreeFolderUnknown:
      return "this command's folder isn't known";
    case CliError::WorktreeFailed:
      return "couldn't make a worktree for {}";
    case CliError::AnsweredOther:
      return "Marlinth answered something else";
    case CliError::NoSuchPane:
      return "no pane runs session {} (marlinth list shows the panes)";
    case CliError::SessionTooOld:
      return "the pane's session is from an older Marlinth, which can't do that; a new tab runs "
             "the new version";
    case CliError::NotAPaneId:
      return "{} isn't a pane ID (`marlinth list` shows them)";
    case CliError::NotInAPane:
      return "not in a Marlinth pane: name one with --pane (`marlinth list` shows them)";
    case CliError::NotifyNeedsMessage:
      return "`marlinth notify` needs a message";
    case CliError::StatusNeedsWord:
      return "`marlinth status` needs working, waiting, done or clear";
    case CliError::StatusOneWord:
      return "`marlinth status` takes one word, not also {}";
    case CliError::StatusBadWord:
      return "`marlinth status` takes working, waiting, done or clear, not {}";
    case CliError::ReadingStdin:
      return "reading standard input";
    case CliError::WouldEnd:
      return "this would end {} running; add --yes to end them without asking";
    case CliError::CoordinatorDidNotStop:
      return "ended {}, but the coordinator didn't stop";
    case CliError::SessionsStillRunning:
      // The last field follows `running` with no space, so what fills it has to bring its own
      // separator or be empty.
      return "ended {}, but {} still running{}";
    case CliError::FolderUnreadable:
      return "this folder can't be read";
    case CliError::FolderNotText:
      return "this folder's name isn't text Marlinth can pass on";
    case CliError::NoDesktop:
      return "there's no desktop here to open Marlinth on; `marlinth help` lists the commands";
    case CliError::OwnPathUnreadable:
      return "where this program is can't be read";
    case CliError::StartingApp:
      return "starting Marlinth ({}) failed";
    case CliError::WritingOutput:
      return "writing the output failed";
    case CliError::NoConfigHome:
      return "can't tell where the config goes (no home folder)";
    case CliError::TooManyArguments:
      // The field takes the usage text, set off by a blank line. This is the kind a config
      // subcommand reports for a wrong count of operands unless its Arity names another.
      return "too many arguments\n\n{}";
    case CliError::SetTakesKeyAndValue:
      return "set takes a KEY and a VALUE\n\n{}";
    case CliError::ResetTakesKey:
      return "reset takes a KEY\n\n{}";
    case CliError::FileMissing:
      return "{} doesn't exist";
    case CliError::NoSuchSettingSuggest:
      return "there's no setting {}; did you mean {}?";
    case CliError::NoSuchSetting:
      return "there's no setting {}; `marlinth config docs` lists them";
    case CliError::SetByPolicy:
      // The setting comes first, then the source of the policy.
      return "{} is set by policy ({}), so it can't be changed here";
    case CliError::Creating:
      return "creating {}";
    case CliError::UnknownThemeCommand:
      return "unknown theme command {}\n\n{}";
    case CliError::UnknownArgument:
      return "unknown argument {}\n\n{}";
    case CliError::ImportTakesFile:
      return "import takes a theme FILE\n\n{}";
    case CliError::NoShellIntegration:
      return "no shell integration for {}\n\n{}";
    case CliError::AiOffByPolicy:
      return "AI features are off by your organization's policy ({})";
    case CliError::AiOff:
      return "AI features are off in Marlinth; turn them on in the settings, or with `marlinth "
             "config set ai.enabled true`";
    case CliError::WhichModelsKey:
      return "which model's key?\n\n{}";
    case CliError::UnexpectedAfterModel:
      return "unexpected {}; put a model name with spaces in quotes";
    case CliError::NoSuchModel:
      return "there's no model {}; the models are {}";
    case CliError::CantReadKey:
      return "can't read the key";
    case CliError::KeyTooLong:
      return "longer than any key";
    case CliError::KeyNotText:
      return "it isn't UTF-8 text";
    case CliError::NoKeyGiven:
      return "no key given";
    case CliError::KeyHasWhiteSpace:
      return "a key has no spaces or line breaks; was something else pasted?";
    case CliError::TerminfoArguments:
      return "unknown arguments\n\n{}";
    case CliError::NoHomeFolder:
      return "no home folder";
    case CliError::RunningTic:
      return "running tic (it comes with ncurses)";
    case CliError::TicFailed:
      return "tic couldn't compile the entry";
    case CliError::RunningSsh:
      return "running ssh";
    case CliError::InstallFailed:
      return "installing on {} failed (does it have tic, from ncurses?)";
    case CliError::NoStateFolder:
      return "no state folder";
    case CliError::NotAHost:
      return "{} can't be a host";
    case CliError::DidNotFinish:
      return "it didn't finish in {} seconds";
    case CliError::RunningSshConfig:
      return "running ssh -G";
    case CliError::SshNamedNoHost:
      return "ssh -G named no host";
    case CliError::NotASize:
      // Only braces are special to fmt, so the percent sign needs no escaping; a literal brace
      // would have to be doubled.
      return "{} isn't a size: cells (40), pixels (300px) or a percentage (50%)";
    case CliError::UnknownOptionPlain:
      // Reads like UnknownOptionWithUsage but has positional fields, for cli_error. The two can't
      // be swapped: cli_error passes no named arguments, and fmt throws when a named field has
      // none.
      return "unknown option {}\n\n{}";
    case CliError::ReadingFile:
      return "reading {}";
    case CliError::ImageTooLarge:
      // The limit is part of the text, so changing it means changing this line too.
      return "{} is too large to show (over 48 MiB)";
  }
  // Reached only by a value that is none of the enumerators, since each of them returns above.
  return "";
}

}  // namespace marlinth::cli
