#pragma once
// The client's own failures, each with its fixed English text. Texts with
// "{}" are templates that `cli_error` fills; the refusals of arguments a
// command does not take have named fields that the command framework fills
// (command_table.hpp); the rest are used as they stand. Every one of them
// ends the command with status 2 after "marlinth: ".

#include <string_view>

#include <fmt/format.h>

#include "base/error.hpp"

namespace marlinth::cli {

enum class CliError {
  UnknownCommand,
  UnknownOptionFor,
  UnknownOptionWithUsage,
  UnknownNewPaneOption,
  ShellAndProgram,
  NoSuchFolder,
  NoSuchShell,
  WorktreeFolderUnknown,
  WorktreeFailed,
  AnsweredOther,
  NoSuchPane,
  SessionTooOld,
  NotAPaneId,
  NotInAPane,
  NotifyNeedsMessage,
  StatusNeedsWord,
  StatusOneWord,
  StatusBadWord,
  ReadingStdin,
  WouldEnd,
  CoordinatorDidNotStop,
  SessionsStillRunning,
  FolderUnreadable,
  FolderNotText,
  NoDesktop,
  OwnPathUnreadable,
  StartingApp,
  WritingOutput,
  NoConfigHome,
  TooManyArguments,
  SetTakesKeyAndValue,
  ResetTakesKey,
  FileMissing,
  NoSuchSettingSuggest,
  NoSuchSetting,
  SetByPolicy,
  Creating,
  UnknownThemeCommand,
  UnknownArgument,
  ImportTakesFile,
  NoShellIntegration,
  AiOffByPolicy,
  AiOff,
  WhichModelsKey,
  UnexpectedAfterModel,
  NoSuchModel,
  CantReadKey,
  KeyTooLong,
  KeyNotText,
  NoKeyGiven,
  KeyHasWhiteSpace,
  TerminfoArguments,
  NoHomeFolder,
  RunningTic,
  TicFailed,
  RunningSsh,
  InstallFailed,
  NoStateFolder,
  NotAHost,
  DidNotFinish,
  RunningSshConfig,
  SshNamedNoHost,
  NotASize,
  UnknownOptionPlain,
  ReadingFile,
  ImageTooLarge,
};

std::string_view describe(CliError error);

// The error of `kind` with its template filled by `args`.
template <typename... Args>
base::Error cli_error(CliError kind, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return base::Error(kind);
  } else {
    return base::Error(fmt::format(fmt::runtime(describe(kind)), args...));
  }
}

}  // namespace marlinth::cli
