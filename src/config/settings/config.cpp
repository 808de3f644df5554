/*
 * Instantiates defaults_for for each settings record, and works out the model list in effect and
 * the current model from it.
 */
#include "config/settings/config.hpp"

#include <algorithm>

#include "config/settings/config_fields.hpp"

namespace marlinth::config {

#define MARLINTH_SETTINGS_DEFAULTS_DEFINITION(Type) \
  template Type defaults_for<Type>(Platform platform);
MARLINTH_SETTINGS_RECORDS(MARLINTH_SETTINGS_DEFAULTS_DEFINITION)
#undef MARLINTH_SETTINGS_DEFAULTS_DEFINITION

Config Config::defaults() {
  return for_platform(kBuildPlatform);
}

Config Config::for_platform(Platform platform) {
  return defaults_for<Config>(platform);
}

AiModel AiModel::default_entry() {
  return AiModel{"Claude Sonnet", AiProvider::Anthropic, "claude-sonnet-5-5", ""};
}

// The result has at least one entry, which current_ai_model relies on when it takes the front.
std::vector<AiModel> ai_models_or_default(const Config& config) {
  if (config.ai_models.empty()) return {AiModel::default_entry()};
  return config.ai_models;
}

AiModel current_ai_model(const Config& config) {
  std::vector<AiModel> models = ai_models_or_default(config);
  // Names must match exactly; the first of equal names wins, and an unknown name falls back to the
  // first entry.
  auto named = std::ranges::find(models, config.ai.model, &AiModel::name);
  return named != models.end() ? *named : models.front();
}

}  // namespace marlinth::config
