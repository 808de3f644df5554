#pragma once
// The marks cmd.exe's PROMPT carries, in cmd's own prompt notation ("$e" is
// ESC, "$P" the drive and folder, "$G" ">"). cmd has no hooks, but it expands
// PROMPT before every prompt, so the prompt itself can report the end of the
// last command (without a status), the prompt's start, the folder and the
// prompt's end:
//
//   prefix  $e]133;D$e\$e]133;A$e\$e]9;9;"$P"$e\     (36 characters)
//   suffix  $e]133;B$e\                              (11 characters)

#include <optional>
#include <string>
#include <string_view>

namespace marlinth::shells {

inline constexpr std::string_view kCmdPromptPrefix = "$e]133;D$e\\$e]133;A$e\\$e]9;9;\"$P\"$e\\";
inline constexpr std::string_view kCmdPromptSuffix = "$e]133;B$e\\";
inline constexpr std::string_view kCmdDefaultPrompt = "$P$G";

// The prompt inside the marks when the text carries both, else the text; an
// absent or empty prompt becomes "$P$G". So a cmd.exe started inside a marked
// session, which inherits the marked PROMPT, is not marked twice.
std::string strip_prompt_marks(std::optional<std::string_view> prompt);

// prefix + strip_prompt_marks(prompt) + suffix.
std::string marked_prompt(std::optional<std::string_view> prompt);

}  // namespace marlinth::shells
