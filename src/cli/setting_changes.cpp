#include "cli/setting_changes.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>
#include <utility>

#include "base/file_lock.hpp"
#include "base/replace_file.hpp"
#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "config/edit/edit.hpp"
#include "config/edit/save_error.hpp"
#include "config/edit/write_file.hpp"
#include "config/first_run/ensure_files.hpp"
#include "config/load/loader.hpp"
#include "config/load/text_file.hpp"
#include "config/load/value_check.hpp"
#include "config/themes/theme_store.hpp"

namespace marlinth::cli {
namespace {

namespace fs = std::filesystem;

using Edit = std::function<config::edit::EditResult<std::string>(std::string_view text)>;

base::Error save_error(config::edit::SaveError error) {
  return base::Error(error.message());
}

base::Error io_error(const fs::path& path, std::string source) {
  return save_error({config::edit::SaveIoError{path, std::move(source)}});
}

// Nothing at all at the name: a link pointing nowhere is something, and
// must not be replaced by a new file.
bool nothing_at(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

// The settings file's text; a file that is not there reads as the empty
// text.
[[nodiscard]] base::Result<std::string> read_settings(const fs::path& path) {
  auto text = config::read_text_file(path);
  if (text) return std::move(*text);
  if (text.error().missing == config::FileMissing::Yes && nothing_at(path)) return std::string();
  return std::unexpected(io_error(path, text.error().text));
}

// The file a link at `path` leads to, so the link stays; the path itself when
// it cannot be resolved.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path target = fs::canonical(path, error);
  return error ? path : target;
}

// Reading, editing and writing the text hold the settings file's lock: two
// changes at once would each read the text before the other's write, and the
// later write would drop the earlier change. Making sure the files exist needs
// no turn: it never replaces a settings file, and every writer of one build
// writes the same schema.
[[nodiscard]] base::Status change_settings_file(const fs::path& path, const Edit& edit) {
  if (auto ensured = config::ensure_config_files(path); !ensured) {
    return std::unexpected(cli_error(CliError::Creating, base::utf8_lossy(path.native()))
                               .because(std::move(ensured.error())));
  }
  const fs::path target = resolved(path);
  auto lock = base::lock_file(target);
  if (!lock) return std::unexpected(std::move(lock.error()));
  // A change killed while writing left its temporary file behind for good;
  // the lock's holder is the one that clears them.
  base::remove_leftover_temporaries(target);
  auto text = read_settings(path);
  if (!text) return std::unexpected(std::move(text.error()));
  auto edited = edit(*text);
  if (!edited) return std::unexpected(save_error({std::move(edited.error())}));
  if (auto written = config::edit::write_file(target, *edited); !written) {
    return std::unexpected(io_error(path, written.error().chain()));
  }
  return {};
}

}  // namespace

base::Result<const config::SettingEntry*> lookup_setting(std::string_view key) {
  const config::Catalog& settings = config::catalog();
  if (const config::SettingEntry* entry = settings.get(key)) return entry;
  if (const config::SettingEntry* near = settings.suggest(key)) {
    return std::unexpected(cli_error(CliError::NoSuchSettingSuggest, key, near->key));
  }
  return std::unexpected(cli_error(CliError::NoSuchSetting, key));
}

std::optional<base::Error> policy_lock_error(const fs::path& config_path, std::string_view key,
                                             const config::PolicySource& policy) {
  const config::LoadedConfig loaded =
      config::load_config({config_path, policy, config::SafeMode::Off});
  const auto locked = loaded.policy.find(std::string(key));
  if (locked == loaded.policy.end()) return std::nullopt;
  return cli_error(CliError::SetByPolicy, key, locked->second.source);
}

base::Result<toml::Value> set_config_value(const fs::path& config_path, std::string_view key,
                                           std::string_view value_text,
                                           const config::PolicySource& policy) {
  // The user's themes make their ids acceptable values of the theme settings.
  (void)config::load_themes(config::themes_dir(config_path));
  auto entry = lookup_setting(key);
  if (!entry) return std::unexpected(std::move(entry.error()));
  toml::Value value = config::parse_value_text(**entry, value_text);
  if (auto refused = config::check_value(**entry, value)) {
    return std::unexpected(base::Error(std::move(*refused)));
  }
  if (auto locked = policy_lock_error(config_path, (*entry)->key, policy)) {
    return std::unexpected(std::move(*locked));
  }
  const std::string& entry_key = (*entry)->key;
  auto changed = change_settings_file(config_path, [&](std::string_view text) {
    return config::edit::set_value(text, entry_key, value);
  });
  if (!changed) return std::unexpected(std::move(changed.error()));
  return value;
}

base::Status reset_config_value(const fs::path& config_path, std::string_view key,
                                const std::optional<toml::Value>& default_value) {
  return change_settings_file(config_path, [&](std::string_view text) {
    return config::edit::reset_value(text, key, default_value);
  });
}

}  // namespace marlinth::cli
