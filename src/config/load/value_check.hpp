#pragma once
// One judgement for a setting's value, whichever road it comes by: typed on
// the command line, locked by the policy file, or read from a settings file.
//
// A value is acceptable when it reads into the settings exactly as the loader
// would read it (type, enumeration words, theme names), is a finite number
// within the entry's bounds, and, for a key binding, parses as one. Messages
// name the key and show the value as written ("font.size must be from 1 to
// 100, not 300").

#include <optional>
#include <string>
#include <string_view>

#include "config/catalog/catalog.hpp"
#include "toml/value.hpp"

namespace marlinth::config {

// Command-line text as the TOML value it stands for: a TOML value as it would
// stand after "=", else the trimmed text as a string; for a list entry, a bare
// or quoted word becomes a one-element list. Never fails.
toml::Value parse_value_text(const SettingEntry& entry, std::string_view text);

// None when the value is acceptable for the entry, else the message.
std::optional<std::string> check_value(const SettingEntry& entry, const toml::Value& value);

// What the entry takes, as a phrase: "a whole number from 1 to 100",
// "one of \"bar\", \"block\"", ...
std::string expected_text(const SettingEntry& entry);

}  // namespace marlinth::config
