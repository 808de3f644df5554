// The trigger judge: its pattern is compiled under the rules the session
// host's matcher uses, so a pattern that would be refused there, or
// would match every line, is left out when the settings are read.

#include <re2/re2.h>

#include <fmt/format.h>

#include "base/quote.hpp"
#include "config/load/entry_checks.hpp"
#include "config/load/text_rules.hpp"
#include "config/pattern_rules.hpp"

namespace marlinth::config {
namespace {

Reason pattern_fault(std::string_view pattern) {
  const auto compiled = compile_pattern(pattern, PatternOptions{});
  if (!compiled) {
    return fmt::format("pattern {} isn't valid: {}", base::quoted(pattern), compiled.error().text);
  }
  if (RE2::PartialMatch("", **compiled)) {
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
