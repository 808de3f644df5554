// `marlinth config`: where the settings file is, checking it, the values in
// effect, changing one setting in place, and the generated texts.

#include <sys/stat.h>

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/output.hpp"
#include "cli/setting_changes.hpp"
#include "config/catalog/catalog.hpp"
#include "config/first_run/generated_texts.hpp"
#include "config/load/loader.hpp"
#include "config/load/locations.hpp"
#include "config/schema/schema_file.hpp"
#include "config/settings/toml_form.hpp"
#include "toml/writer.hpp"

namespace marlinth::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kConfigUsage = R"--(Usage: marlinth config <command>

Commands:
  path              Print where the config file is
  validate [FILE]   Check a config file (yours by default); fails on errors
  get [KEY]         Print a setting's value in effect, or every setting
  set KEY VALUE     Change a setting in the config file, keeping its comments
  reset KEY         Put a setting back to its default
  docs              Print the reference for every setting (Markdown)
  schema            Print the config file's JSON Schema
  default           Print the default config

A VALUE is TOML (14, true, "beam", ["Menlo"]); plain text without quotes works for
text settings. MARLINTH_CONFIG names another config file.
)--";

// For messages only: a path that isn't UTF-8 comes out with replacement characters and no longer
// names the file.
std::string shown(const fs::path& path) {
  return base::utf8_lossy(path.native());
}

// stat follows links, so a link to a missing file counts as missing. So does a path that can't be
// reached, for instance because a parent folder may not be searched.
bool has_metadata(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

[[nodiscard]] base::Result<fs::path> settings_path() {
  std::optional<fs::path> path = config::config_path();
  if (!path) return std::unexpected(cli_error(CliError::NoConfigHome));
  return std::move(*path);
}

// Shared by validate and get, so both see a file under the system's policy and with safe mode off.
config::LoadedConfig load(const fs::path& path) {
  return config::load_config({path, config::PolicySource::system(), config::SafeMode::Off});
}

// Works on a copy because clear_decor changes the value it is called on, and the caller's has to
// stay as it was.
std::string value_text(const toml::Value& value) {
  toml::Value bare = value;
  bare.clear_decor();
  return toml::to_string(bare);
}

[[nodiscard]] CommandResult show_path() {
  auto path = settings_path();
  if (!path) return std::unexpected(path.error());
  // The path alone goes to standard output and the note below to standard error, so `$(marlinth
  // config path)` captures just the path. A file that doesn't exist yet still gives status 0.
  if (auto written = write_out(shown(*path) + "\n"); !written) {
    return std::unexpected(written.error());
  }
  if (!has_metadata(*path)) {
    write_err(
        "(it doesn't exist yet: Marlinth creates it on first start, or `marlinth config set` "
        "does)\n");
  }
  return 0;
}

[[nodiscard]] CommandResult validate(Args operands) {
  fs::path file;
  if (!operands.empty()) {
    file = operands.front();
  } else {
    auto path = settings_path();
    if (!path) return std::unexpected(path.error());
    file = std::move(*path);
  }
  // A missing file is a client error and ends with status 2, which keeps it apart from status 1
  // for a file that was read and has errors.
  if (!has_metadata(file)) return std::unexpected(cli_error(CliError::FileMissing, shown(file)));
  const config::LoadedConfig loaded = load(file);
  if (loaded.problems.empty()) return print_text(fmt::format("{}: no problems\n", shown(file)));
  std::string out;
  size_t errors = 0;
  for (const config::ConfigProblem& problem : loaded.problems) {
    out += config::to_string(problem) + "\n";
    if (problem.severity == config::Severity::Error) ++errors;
  }
  // Whatever isn't an error counts as a warning. Three problems with one error among them give "1
  // error, 2 warnings" and status 1.
  const size_t warnings = loaded.problems.size() - errors;
  out += fmt::format("{} error{}, {} warning{}\n", errors, errors == 1 ? "" : "s", warnings,
                     warnings == 1 ? "" : "s");
  if (auto written = write_out(out); !written) return std::unexpected(written.error());
  // Warnings alone don't fail the check: "0 errors, 1 warning" still gives status 0.
  return errors == 0 ? 0 : 1;
}

[[nodiscard]] CommandResult get(Args operands) {
  auto path = settings_path();
  if (!path) return std::unexpected(path.error());
  const config::LoadedConfig loaded = load(*path);
  if (operands.empty()) return print_text(config::to_toml_string(loaded.config));
  auto entry = lookup_setting(operands.front());
  if (!entry) return std::unexpected(entry.error());
  // A known setting with no value prints nothing on standard output and isn't an error; the policy
  // note can still follow.
  if (auto value = config::get_setting(loaded.config, (*entry)->key)) {
    if (auto written = write_out(value_text(*value) + "\n"); !written) {
      return std::unexpected(written.error());
    }
  }
  // Looked up by the key of the entry found, not by the word typed. The note goes to standard
  // error, so a script reading the value doesn't get it.
  if (const auto locked = loaded.policy.find((*entry)->key); locked != loaded.policy.end()) {
    write_err(fmt::format("(set by policy: {})\n", locked->second.source));
  }
  return 0;
}

[[nodiscard]] CommandResult set(Args operands) {
  auto path = settings_path();
  if (!path) return std::unexpected(path.error());
  // Both operands exist because the row's Arity lets only a count of two through; calling this
  // without that check would read past the end.
  auto value = set_config_value(*path, operands[0], operands[1]);
  if (!value) return std::unexpected(value.error());
  return print_text(fmt::format("{} = {}\n", operands[0], value_text(*value)));
}

[[nodiscard]] CommandResult reset(Args operands) {
  auto entry = lookup_setting(operands.front());
  if (!entry) return std::unexpected(entry.error());
  const std::string& key = (*entry)->key;
  auto path = settings_path();
  if (!path) return std::unexpected(path.error());
  // The result is an error when the setting is locked and empty when it isn't, the reverse of the
  // Results around it. It has to come before reset_config_value, so that a locked setting never
  // gets as far as the file.
  if (auto locked = policy_lock_error(*path, key)) return std::unexpected(std::move(*locked));
  // Taken from the built-in defaults, not from a loaded config, so neither the user's file nor a
  // policy affects it. It is empty for a setting that has no default value.
  const std::optional<toml::Value> default_value =
      config::get_setting(config::Config::defaults(), key);
  if (auto reset = reset_config_value(*path, key, default_value); !reset) {
    return std::unexpected(reset.error());
  }
  // With no default there is no value to show, so the reset succeeds silently.
  if (!default_value) return 0;
  return print_text(fmt::format("{} = {} (the default)\n", key, value_text(*default_value)));
}

// How many operands a subcommand takes, and the error for any other count.
struct Arity {
  size_t least = 0;
  size_t most = 0;
  // Given for too few operands as well as too many, so the default text fits only while `least` is
  // 0. `config set beam` has one operand where two are needed and gets SetTakesKeyAndValue
  // instead.
  CliError otherwise = CliError::TooManyArguments;
};

// The count is checked here, before the handler runs, which is why handlers index their operands
// freely. `run` is a plain function pointer, so a lambda passed for it can't capture anything.
Command subcommand(std::string_view word, Arity arity, CommandResult (*run)(Args operands)) {
  return Command{{word}, [arity, run](Args operands) -> CommandResult {
                   if (operands.size() < arity.least || operands.size() > arity.most) {
                     return std::unexpected(cli_error(arity.otherwise, kConfigUsage));
                   }
                   return run(operands);
                 }};
}

const CommandTable& config_commands() {
  static const std::vector<Command> kSubcommands{
      subcommand("path", {0, 0}, [](Args) { return show_path(); }),
      subcommand("validate", {0, 1}, validate),
      subcommand("get", {0, 1}, get),
      subcommand("set", {2, 2, CliError::SetTakesKeyAndValue}, set),
      subcommand("reset", {1, 1, CliError::ResetTakesKey}, reset),
      subcommand("docs", {0, 0}, [](Args) { return print_text(config::config_docs()); }),
      subcommand("schema", {0, 0},
                 [](Args) { return print_text(config::schema_json(config::catalog())); }),
      subcommand("default", {0, 0},
                 [](Args) { return print_text(config::config_template(config::Platform::Linux)); }),
      usage_command({"help", "-h", "--help"}, kConfigUsage),
  };
  // Holds only a span of kSubcommands, so that vector has to be static too and be built first.
  static const CommandTable kTable{.commands = kSubcommands, .usage = kConfigUsage};
  return kTable;
}

}  // namespace

Command config_command() {
  // The table is asked for inside the handler, so making the row for a command listed after
  // `config` doesn't build the subcommands.
  return Command{{"config"}, [](Args args) { return run_table(config_commands(), args); }};
}

}  // namespace marlinth::cli
