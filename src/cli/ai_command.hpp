#pragma once
// `marlinth ai`: the models AI features can ask, and their keys in the
// system's keychain.

#include <string>

#include "config/load/load_state.hpp"

namespace marlinth::cli {

// The listing of `marlinth ai models` for loaded settings: whether AI
// features are on (and who says so), then one line per model, the one in
// use marked with "*".
std::string ai_models_text(const config::LoadedConfig& loaded);

}  // namespace marlinth::cli
