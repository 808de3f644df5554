/*
 * Wraps a cmd prompt in marks, stripping an existing pair first so that marking twice gives the
 * same text as marking once.
 */
#include "shells/cmd_prompt.hpp"

namespace marlinth::shells {

static_assert(kCmdPromptPrefix.size() == 36 && kCmdPromptSuffix.size() == 11);

std::string strip_prompt_marks(std::optional<std::string_view> prompt) {
  std::string_view inner = prompt.value_or("");
  // The length check keeps the subtraction below from wrapping around.
  if (inner.size() >= kCmdPromptPrefix.size() + kCmdPromptSuffix.size() &&
      inner.starts_with(kCmdPromptPrefix) && inner.ends_with(kCmdPromptSuffix)) {
    inner = inner.substr(kCmdPromptPrefix.size(),
                         inner.size() - kCmdPromptPrefix.size() - kCmdPromptSuffix.size());
  }
  // Reached also by a text of just the two marks, 47 characters, which leaves nothing between
  // them.
  if (inner.empty()) return std::string(kCmdDefaultPrompt);
  return std::string(inner);
}

std::string marked_prompt(std::optional<std::string_view> prompt) {
  std::string out(kCmdPromptPrefix);
  out += strip_prompt_marks(prompt);
  out += kCmdPromptSuffix;
  return out;
}

}  // namespace marlinth::shells
