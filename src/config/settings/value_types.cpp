#include "config/settings/value_types.hpp"

#include "config/themes/theme_store.hpp"

namespace marlinth::config {

std::optional<ThemeChoice> ThemeChoice::parse(std::string_view text) {
  // "auto" needs no theme behind it; any other text must name one exactly.
  if (text == "auto" || find_theme(text) != nullptr) return ThemeChoice{std::string(text)};
  return std::nullopt;
}

}  // namespace marlinth::config
