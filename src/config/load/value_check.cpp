/*
 * Judges one setting's value against its catalog entry and words the refusal. check_value first
 * tries the value in the real settings reader through reads_alone, then holds numbers to the
 * bounds, then parses key bindings; the first failure decides the message. expected_text supplies
 * the phrase for a wrong type or a number that isn't finite. parse_value_text only makes a TOML
 * value from typed text, which still has to pass check_value.
 */
#include "config/load/value_check.hpp"

#include <fmt/format.h>

#include <cmath>

#include "base/quote.hpp"
#include "config/load/text_rules.hpp"

#include "base/trim.hpp"
#include "config/settings/binding.hpp"
#include "toml/parser.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {
namespace {

toml::Value one_string_list(std::string text) {
  toml::Array array;
  array.values.push_back(toml::Value::string(std::move(text)));
  return toml::Value::array(std::move(array));
}

std::string shown(const toml::Value& value) {
  return toml::to_string(value);
}

// Builds settings that hold just this key, so the outcome depends on this value and not on what
// else the user has set.
bool reads_alone(const SettingEntry& entry, const toml::Value& value) {
  toml::Value bare = value;
  bare.clear_decor();
  return Config::from_document({{entry.key, std::move(bare)}}).has_value();
}

std::optional<double> number_of(const toml::Value& value) {
  if (const int64_t* whole = value.as_integer()) return static_cast<double>(*whole);
  if (const double* number = value.as_float()) return *number;
  return std::nullopt;
}

}  // namespace

toml::Value parse_value_text(const SettingEntry& entry, std::string_view text) {
  const std::string_view trimmed = base::trim_white_space(text);
  auto parsed = toml::parse_value(trimmed);
  const bool list = entry.kind.is(SettingKind::Tag::List);
  // A string for a list entry is held back to be wrapped below. Other parsed values pass as they
  // are, even a wrong type: 12 for a list stays an integer, and refusing it is left to
  // check_value.
  if (parsed && !(list && parsed->as_string() != nullptr)) {
    parsed->clear_decor();
    return std::move(*parsed);
  }
  if (list) {
    // A quoted "a" has parsed, so its content is wrapped without the quotes; a bare word that
    // doesn't parse is wrapped as typed.
    if (parsed) return one_string_list(*parsed->as_string());
    return one_string_list(std::string(trimmed));
  }
  return toml::Value::string(std::string(trimmed));
}

std::optional<std::string> check_value(const SettingEntry& entry, const toml::Value& value) {
  if (!reads_alone(entry, value)) {
    return fmt::format("{} must be {}, not {}", entry.key, expected_text(entry), shown(value));
  }
  // A value that isn't a number, such as the word "auto", skips the bounds.
  if (auto number = number_of(value)) {
    // NaN and infinity read as floats but mean no size, count or time.
    if (!std::isfinite(*number)) {
      return fmt::format("{} must be {}, not {}", entry.key, expected_text(entry), shown(value));
    }
    // Both bounds are inclusive, and a missing one isn't tested. With bounds 1 and 100, the value
    // 100 passes and 300 is refused.
    if ((entry.minimum && *entry.minimum > *number) ||
        (entry.maximum && *entry.maximum < *number)) {
      return fmt::format("{} must be {}, not {}", entry.key, range_text(entry).value_or(""),
                         shown(value));
    }
  }
  if (const std::string* text = value.as_string();
      text != nullptr && entry.kind.is(SettingKind::Tag::Binding)) {
    if (auto binding = parse_binding(*text); !binding) {
      return fmt::format("{}: {}", entry.key, binding.error().message());
    }
  }
  return std::nullopt;
}

std::string expected_text(const SettingEntry& entry) {
  const auto range = range_text(entry);
  // The leading space belongs to the suffix, so an entry without a range ends cleanly at "a whole
  // number".
  const std::string suffix = range ? " " + *range : "";
  switch (entry.kind.tag) {
    case SettingKind::Tag::Bool:
      return "true or false";
    case SettingKind::Tag::Integer:
      return "a whole number" + suffix;
    case SettingKind::Tag::Number:
      return "a number" + suffix;
    case SettingKind::Tag::AutoInteger:
      return "\"auto\" or a whole number" + suffix;
    case SettingKind::Tag::String:
      return "a string";
    case SettingKind::Tag::List:
      return "a list of strings, like [\"a\", \"b\"]";
    case SettingKind::Tag::Binding:
      return "a key binding, like \"Cmd+Shift+C\", or \"none\"";
    case SettingKind::Tag::Choice: {
      std::string words;
      for (const SettingChoice& choice : entry.kind.choices) {
        if (!words.empty()) words += ", ";
        words += base::quoted(choice.value);
      }
      return "one of " + words;
    }
  }
  return "a string";
}

}  // namespace marlinth::config
