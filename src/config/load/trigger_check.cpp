// The trigger judge: its pattern is compiled here with the limits the
// session host's matcher uses, so a pattern that would be refused there, or
// would match every line, is left out when the settings are read.

#include <re2/re2.h>

#include <fmt/format.h>

#include "base/quote.hpp"
#include "config/load/entry_checks.hpp"
#include "config/load/text_rules.hpp"

namespace marlinth::config {
namespace {

// A trigger pattern is matched against every finished line of output; a
// compiled program above this size would slow every pane down.
constexpr int64_t kPatternMaxMemory = 1 << 20;
// RE2 has no nesting limit of its own: its parser recurses per group when the
// program is built and freed, so a pattern of thousands of nested groups
// would exhaust the stack. No real pattern nests anywhere near this deep.
constexpr size_t kPatternMaxNesting = 250;

// How deep the groups of `pattern` nest, ignoring escaped characters and
// character classes.
size_t group_nesting(std::string_view pattern) {
  size_t depth = 0;
  size_t deepest = 0;
  bool in_class = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      ++i;
    } else if (in_class) {
      if (c == ']') in_class = false;
    } else if (c == '[') {
      in_class = true;
      // A "]" right after "[" or "[^" is a member, not the end.
      if (i + 1 < pattern.size() && pattern[i + 1] == '^') ++i;
      if (i + 1 < pattern.size() && pattern[i + 1] == ']') ++i;
    } else if (c == '(') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ')' && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// The last line of an engine's error text, without a final line break or a
// leading "error: "; "invalid" when there is no line.
std::string short_reason(std::string_view text) {
  if (text.ends_with("\r\n")) {
    text.remove_suffix(2);
  } else if (text.ends_with('\n')) {
    text.remove_suffix(1);
  }
  if (const size_t feed = text.rfind('\n'); feed != std::string_view::npos) {
    text.remove_prefix(feed + 1);
  }
  while (text.starts_with("error: ")) text.remove_prefix(7);
  if (text.empty()) return "invalid";
  return std::string(text);
}

Reason pattern_fault(std::string_view pattern) {
  if (group_nesting(pattern) > kPatternMaxNesting) {
    return fmt::format("pattern {} isn't valid: groups nest more than {} deep",
                       base::quoted(pattern), kPatternMaxNesting);
  }
  RE2::Options options;
  options.set_max_mem(kPatternMaxMemory);
  options.set_log_errors(false);
  const RE2 compiled(pattern, options);
  if (!compiled.ok()) {
    return fmt::format("pattern {} isn't valid: {}", base::quoted(pattern),
                       short_reason(compiled.error()));
  }
  if (RE2::PartialMatch("", compiled)) {
    return fmt::format("pattern {} matches empty text, so every line", base::quoted(pattern));
  }
  return std::nullopt;
}

}  // namespace

Reason check_trigger(const Trigger& trigger) {
  if (trigger.pattern.empty()) return "needs a pattern";
  if (auto fault = pattern_fault(trigger.pattern)) return fault;
  if (trigger.name.size() > kTriggerNameMaxBytes || has_control_char(trigger.name)) {
    return fmt::format("name can't be {}", base::quoted(trigger.name));
  }
  if (!trigger.highlight && !trigger.notify) {
    return "does nothing: give it a highlight or notify = true";
  }
  return std::nullopt;
}

}  // namespace marlinth::config
