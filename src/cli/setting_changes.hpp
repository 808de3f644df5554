#pragma once
// Changing the settings file from the command line, shared by `marlinth
// config` and `marlinth theme import --use`: the setting a user typed, the
// administrator's lock on it, and the checked change written in place.
//
// A change first makes sure the settings file exists (writing the commented
// default file and the schema beside it), then edits the file's text and puts
// the new text in place whole, through a symbolic link to the file it points
// to. A failed change leaves the file as it was. Changes take turns through
// the settings file's lock (base/file_lock.hpp), so each one that succeeds is
// in the file, whatever other changes run at the same time; the holder first
// removes the temporary files that changes killed while writing left behind.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/error.hpp"
#include "config/catalog/catalog.hpp"
#include "config/load/policy_source.hpp"
#include "toml/value.hpp"

namespace marlinth::cli {

// The catalog entry of a key typed by the user, or "there's no setting {}"
// with a suggestion when one is close.
[[nodiscard]] base::Result<const config::SettingEntry*> lookup_setting(std::string_view key);

// "{key} is set by policy ({file}), so it can't be changed here" when the
// administrator's policy (the system's files unless `policy` says otherwise)
// locks `key` for the settings file at `config_path`.
[[nodiscard]] std::optional<base::Error> policy_lock_error(
    const std::filesystem::path& config_path, std::string_view key,
    const config::PolicySource& policy = config::PolicySource::system());

// Checks `value_text` for the setting `key` (TOML, or plain text where the
// setting takes text) and writes it into the settings file; the value as
// written. Fails with the check's message, the policy lock, "creating {}",
// or what the edit or the write reports.
[[nodiscard]] base::Result<toml::Value> set_config_value(
    const std::filesystem::path& config_path, std::string_view key, std::string_view value_text,
    const config::PolicySource& policy = config::PolicySource::system());

// Takes `key` out of the settings file, leaving its commented default line
// when it has a default. The caller has looked the key up and checked the
// policy.
[[nodiscard]] base::Status reset_config_value(const std::filesystem::path& config_path,
                                              std::string_view key,
                                              const std::optional<toml::Value>& default_value);

}  // namespace marlinth::cli
