/*
 * Appends one problem to the load's list, copying the key into a string of its own because the
 * caller's view may not live as long.
 */
#include "config/load/load_state.hpp"

namespace marlinth::config {

void push_problem(LayerState& state, Severity severity, const std::filesystem::path& file,
                  Position position, std::optional<std::string_view> key, std::string message) {
  std::optional<std::string> owned_key;
  if (key) owned_key.emplace(*key);
  state.problems.push_back(
      ConfigProblem{position, file, std::move(message), std::move(owned_key), severity});
}

}  // namespace marlinth::config
