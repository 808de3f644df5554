// `marlinth ai`: lists the models and keeps or forgets their keys.

#include "cli/ai_command.hpp"

#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ai/model_keys.hpp"
#include "base/quote.hpp"
#include "cli/cli_error.hpp"
#include "cli/command.hpp"
#include "cli/command_table.hpp"
#include "cli/key_input.hpp"
#include "config/load/loader.hpp"
#include "config/load/locations.hpp"
#include "config/settings/descriptor.hpp"
#include "config/settings/enums.hpp"

namespace marlinth::cli {
namespace {

constexpr std::string_view kAiUsage = R"--(Usage: marlinth ai <command>

Commands:
  models              List the models AI features can ask, and the one in use
  key set <model>     Keep a model's API key in the system's keychain: typed at the
                      prompt (it doesn't show) or piped in, like
                      `pbpaste | marlinth ai key set "Claude Sonnet"`
  key delete <model>  Forget a model's key
)--";

// A policy entry is looked for first: the state still comes from the loaded settings, but the
// entry adds who set it and leaves out the hint about `config set`, which can't change a setting
// fixed by policy.
std::string features_line(const config::LoadedConfig& loaded) {
  const bool on = loaded.config.ai.enabled;
  if (const auto lock = loaded.policy.find("ai.enabled"); lock != loaded.policy.end()) {
    return fmt::format("AI features: {} (set by your organization: {})\n", on ? "on" : "off",
                       lock->second.source);
  }
  if (on) return "AI features: on\n";
  return "AI features: off (turn them on in the settings, or with `marlinth config set "
         "ai.enabled true`)\n";
}

[[nodiscard]] CommandResult list_models(Args) {
  const auto path = config::config_path();
  if (!path) return std::unexpected(cli_error(CliError::NoConfigHome));
  return print_text(ai_models_text(config::load_config({*path, config::PolicySource::system()})));
}

// `key OPERATION MODEL`: a model name with blanks is one argument, so a
// third one is most likely the rest of an unquoted name.
[[nodiscard]] CommandResult key(Args args) {
  // Tested before the operation is looked at. `key set Claude Sonnet` arrives as three arguments,
  // and the error names `Sonnet`, the first one too many.
  if (args.size() > 2) {
    return std::unexpected(cli_error(CliError::UnexpectedAfterModel, base::quoted(args[2])));
  }
  // The size test comes first, so args[0] isn't read when there are no arguments. `key`, `key set`
  // and an operation other than set or delete all end here with the usage text.
  if (args.size() < 2 || (args[0] != "set" && args[0] != "delete")) {
    return std::unexpected(cli_error(CliError::WhichModelsKey, kAiUsage));
  }
  const std::string_view model = args[1];
  if (args[0] == "set") return read_key_input(model);
  if (auto forgot = ai::forget_model_key(model); !forgot) {
    return std::unexpected(std::move(forgot.error()));
  }
  return print_text(fmt::format("Forgot the key for {}, if there was one.\n", model));
}

}  // namespace

std::string ai_models_text(const config::LoadedConfig& loaded) {
  std::string out = features_line(loaded);
  // A string of its own, so the name stays valid even if current_ai_model returns a temporary.
  const std::string in_use = config::current_ai_model(loaded.config).name;
  for (const auto& model : config::ai_models_or_default(loaded.config)) {
    // Tabs separate the fields. The mark and the name share the first one, with a blank for models
    // not in use so that names start in the same column. A line has three fields, or four when the
    // model has an endpoint.
    out += fmt::format("{} {}\t{}\t{}", model.name == in_use ? "*" : " ", model.name,
                       config::word_of(model.provider), model.model);
    if (!model.endpoint.empty()) out += "\t" + model.endpoint;
    out += "\n";
  }
  return out;
}

Command ai_command() {
  // Making the row builds no subcommands; they are made once, when it first runs. dispatch also
  // makes this row on the way to commands listed after it.
  return Command{{"ai"}, [](Args args) {
                   static const std::vector<Command> kSubcommands{
                       Command{{"models"}, list_models},
                       Command{{"key"}, key},
                       usage_command({"help", "-h", "--help"}, kAiUsage),
                   };
                   return run_table({.commands = kSubcommands, .usage = kAiUsage}, args);
                 }};
}

}  // namespace marlinth::cli
