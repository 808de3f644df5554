#pragma once
// Clink, the line editor that cmd.exe can load: whether it is installed and
// whether cmd.exe loads it by itself through the Command Processor's AutoRun
// value. Shell discovery rates cmd.exe with it, and the cmd.exe launch
// decides with it whether to inject Clink: one search for both.
//
// Everything is read through a ShellSystem (the registry where there is one,
// a few variables, file checks), so it runs anywhere and finds nothing where
// there is no registry and no install folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shells/shell_system.hpp"

namespace marlinth::shells {

struct ClinkState {
  // An existing clink.bat: the one an AutoRun value starts, else the first
  // at the install locations.
  std::optional<std::string> clink_bat;
  // An AutoRun value mentions Clink, so every cmd.exe loads it by itself.
  bool autorun = false;

  friend bool operator==(const ClinkState&, const ClinkState&) = default;
};

// None when no AutoRun value mentions Clink and no install location holds it.
std::optional<ClinkState> detect_clink(const ShellSystem& system);

// The AutoRun values (HKCU's, then HKLM's) that mention Clink.
std::vector<std::string> clink_autoruns(const ShellSystem& system);

// "clink" in the text, ASCII letters compared without case.
bool mentions_clink(std::string_view text);

// The program an AutoRun value starts: after trimming, the text inside a
// leading pair of double quotes (to the end when unclosed), else the first
// white-space-separated word.
std::string_view autorun_program(std::string_view value);

}  // namespace marlinth::shells
