// Readers of GridSize, ThemeChoice and ThemeName.
#include <limits>

#include "config/read/value_readers.hpp"
#include "config/settings/value_types.hpp"
#include "config/themes/theme_store.hpp"

namespace marlinth::config {
namespace {

// Shared by the type and the value failures, so both name the two accepted forms.
constexpr std::string_view kGridSizeExpected = "\"auto\" or a whole number";

}  // namespace

// Only the exact text "auto" is taken from a string. A number in quotes, such as "80", is an
// invalid value and is not converted.
ReadResult<GridSize> GridSize::from_toml(const Node& item) {
  switch (item.kind()) {
    case toml::ItemKind::String:
      if (item.string() == "auto") return GridSize::automatic();
      return invalid_value(item, kGridSizeExpected);
    case toml::ItemKind::Integer:
      // The range is checked before the narrowing cast, which would otherwise turn 65536 into 0.
      if (item.integer() < 0 || item.integer() > std::numeric_limits<uint16_t>::max()) {
        return invalid_value(item, kGridSizeExpected);
      }
      return GridSize::cells(static_cast<uint16_t>(item.integer()));
    case toml::ItemKind::None:
    case toml::ItemKind::Float:
    case toml::ItemKind::Boolean:
    case toml::ItemKind::DateTime:
    case toml::ItemKind::Array:
    case toml::ItemKind::InlineTable:
    case toml::ItemKind::Table:
    case toml::ItemKind::ArrayOfTables:
      break;
  }
  return invalid_type(item, kGridSizeExpected);
}

// A non-string fails in `read_string`, already placed. Text that `parse` refuses gets the theme
// message, which is made without a span and so is placed here.
ReadResult<ThemeChoice> ThemeChoice::from_toml(const Node& item) {
  auto text = read_string(item);
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto choice = ThemeChoice::parse(*text)) return std::move(*choice);
  ReadError error = no_such_theme_message(*text, ThemeAuto::Offered);
  place_at(error, item.span());
  return std::unexpected(std::move(error));
}

ReadResult<ThemeName> ThemeName::from_toml(const Node& item) {
  auto text = read_string(item);
  if (!text) return std::unexpected(std::move(text.error()));
  // Looks the text up among the themes directly and keeps it as the name. The failure leaves
  // "auto" out of its suggestions, unlike that of `ThemeChoice`.
  if (find_theme(*text) != nullptr) return ThemeName{std::move(*text)};
  ReadError error = no_such_theme_message(*text, ThemeAuto::NotOffered);
  place_at(error, item.span());
  return std::unexpected(std::move(error));
}

}  // namespace marlinth::config
