/*
 * Assembles the built-in theme list: two themes made in code, then those parsed from the embedded
 * texts. The first call of builtin_themes runs the build, and each call returns a view of the same
 * vector.
 */
#include "config/themes/builtin_themes.hpp"

#include <vector>

#include "config/themes/builtin_theme_texts.hpp"
#include "config/themes/theme_file.hpp"
#include "logging/log_setup.hpp"

namespace marlinth::config {
namespace {

std::vector<Theme> build_builtin_themes() {
  std::vector<Theme> themes;
  auto texts = detail::builtin_theme_texts();
  // The 2 stands for the pair made in code; with 13 texts, 15 slots are reserved and no push_back
  // reallocates.
  themes.reserve(2 + texts.size());
  themes.push_back(make_code_theme("lamplight", "Lamplight", ThemeAppearance::Dark, "daylight"));
  themes.push_back(make_code_theme("daylight", "Daylight", ThemeAppearance::Light, "lamplight"));
  for (std::string_view text : texts) {
    // A text that fails to parse is left out, so the list can be shorter than 15 and later themes
    // move up one place.
    if (auto theme = parse_builtin_text(text)) themes.push_back(std::move(*theme));
  }
  return themes;
}

}  // namespace

std::span<const Theme> builtin_themes() {
  // A function-local static: concurrent first callers wait for the one building it.
  static const std::vector<Theme> themes = build_builtin_themes();
  return themes;
}

Theme make_code_theme(std::string_view id, std::string_view name, ThemeAppearance appearance,
                      std::string_view pair) {
  return Theme{
      .id = std::string(id),
      .name = std::string(name),
      .family = "Lamplight",
      .appearance = appearance,
      .pair = std::string(pair),
      .source = std::nullopt,
      .colors = ThemeColors{},
      .user = false,
  };
}

std::optional<Theme> parse_builtin_text(std::string_view text) {
  auto theme = parse_theme(text, ThemeOrigin::Builtin);
  if (!theme) {
    logging::logger("marlinth_config::themes")
        ->warn("a built-in theme doesn't read: {}", theme.error().chain());
    return std::nullopt;
  }
  return std::move(*theme);
}

}  // namespace marlinth::config
