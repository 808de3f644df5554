// Windows Terminal colour schemes: a settings file with a "schemes" list, or
// one scheme object. Read with a brace count and one pattern rather than a
// JSON parser, so a settings file that is not strict JSON (comments, trailing
// commas) still gives its first scheme.
#include <re2/re2.h>

#include <string>

#include "base/ascii.hpp"
#include "base/trim.hpp"
#include "config/themes/foreign_colors.hpp"
#include "config/themes/foreign_text.hpp"

namespace marlinth::config {
namespace {

// A "key": "string" pair; the value is taken verbatim, escapes and all.
const RE2& pair_pattern() {
  static const RE2 pattern(detail::unicode_classes(R"re("([A-Za-z]+)"\s*:\s*"([^"]*)")re"));
  return pattern;
}

// The eight colour names in ANSI order; purple is the program's own word for
// magenta.
struct ColorName {
  std::string_view name;
  size_t index;
};
constexpr ColorName kWindowsTerminalColorNames[] = {
    {"black", 0},  {"red", 1},     {"green", 2}, {"yellow", 3}, {"blue", 4},
    {"purple", 5}, {"magenta", 5}, {"cyan", 6},  {"white", 7},
};

using detail::NamedSlot;
constexpr NamedSlot kWindowsTerminalSlots[] = {
    {"foreground", &ImportedColors::foreground},
    {"background", &ImportedColors::background},
    {"cursorColor", &ImportedColors::cursor},
    {"selectionBackground", &ImportedColors::selection_background},
};

std::optional<size_t> color_index(std::string_view name) {
  for (const ColorName& color : kWindowsTerminalColorNames) {
    if (name == color.name) return color.index;
  }
  return std::nullopt;
}

std::optional<Rgb>* windows_terminal_slot(ImportedColors& colors, std::string_view key) {
  if (auto* slot = detail::find_slot(colors, kWindowsTerminalSlots, key)) return slot;
  if (auto index = color_index(key)) return &colors.ansi[*index];
  // "bright" itself must be lower case; the colour name after it may be any case.
  constexpr std::string_view kBright = "bright";
  if (key.starts_with(kBright)) {
    if (auto index = color_index(base::lower_ascii(key.substr(kBright.size())))) {
      return &colors.ansi[*index + 8];
    }
  }
  return nullptr;
}

// The first scheme after the "schemes" key: from its first "{" to the "}"
// that balances it. Braces inside strings count too: strings are not parsed
// here, so a brace in a scheme's name shifts where the scheme ends.
[[nodiscard]] base::Result<std::string_view> first_scheme(std::string_view text, size_t key_at) {
  const size_t open = text.find('{', key_at);
  if (open == std::string_view::npos) {
    return std::unexpected(ThemeImportError::NoSchemeInSchemes);
  }
  size_t depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      return text.substr(open, i + 1 - open);
    }
  }
  return std::unexpected(ThemeImportError::NoSchemeInSchemes);
}

}  // namespace

base::Result<WindowsTerminalScheme> read_windows_terminal_scheme(std::string_view text) {
  std::string_view scheme = text;
  if (const size_t key_at = text.find("\"schemes\""); key_at != std::string_view::npos) {
    auto found = first_scheme(text, key_at);
    if (!found) return std::unexpected(std::move(found.error()));
    scheme = *found;
  }

  WindowsTerminalScheme result;
  re2::StringPiece rest(scheme.data(), scheme.size());
  std::string key;
  re2::StringPiece value;
  while (RE2::FindAndConsume(&rest, pair_pattern(), &key, &value)) {
    const std::string_view value_text(value.data(), value.size());
    if (key == "name") {
      if (!result.name) result.name = std::string(value_text);
      continue;
    }
    std::optional<Rgb>* slot = windows_terminal_slot(result.colors, key);
    if (slot == nullptr) continue;
    if (auto color = parse_foreign_color(value_text)) *slot = color;
  }
  if (result.name && base::trim_white_space(*result.name).empty()) result.name.reset();
  return result;
}

}  // namespace marlinth::config
