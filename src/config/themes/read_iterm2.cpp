// iTerm2's .itermcolors files: XML property lists, read with two patterns
// rather than an XML parser, so a file with stray markup still gives the
// colours it holds.
#include <re2/re2.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "config/themes/foreign_colors.hpp"
#include "config/themes/foreign_text.hpp"

namespace marlinth::config {
namespace {

// One colour entry: its key, then its dictionary body.
const RE2& entry_pattern() {
  static const RE2 pattern(
      detail::unicode_classes(R"((?s)<key>\s*([^<]+?)\s*</key>\s*<dict>(.*?)</dict>)"));
  return pattern;
}

// One component of a body: which, and its number.
const RE2& component_pattern() {
  static const RE2 pattern(detail::unicode_classes(
      R"((?s)<key>\s*(Red|Green|Blue) Component\s*</key>\s*<real>\s*([0-9.eE+-]+)\s*</real>)"));
  return pattern;
}

// The C locale, so a decimal comma in the user's locale cannot change how
// "0.5" reads.
locale_t c_locale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
  return locale;
}

// A component's number as 0 to 255: a text that is no number counts as 0; an
// exponent beyond the range of a double reads as infinity or zero, and
// either way lands inside 0 to 1.
uint32_t component_value(const std::string& text) {
  char* end = nullptr;
  double number = ::strtod_l(text.c_str(), &end, c_locale());
  if (end != text.c_str() + text.size()) number = 0;
  if (!(number > 0)) number = 0;  // negative, or NaN (never produced, but kept out)
  if (number > 1) number = 1;
  // Halves go up: 0.5 of 255 gives 128. Worked out here rather than by
  // std::round, which g++ leaves to the math library in a path it thinks
  // rare, and the client loads none.
  const double scaled = number * 255;
  const auto whole = static_cast<uint32_t>(scaled);
  return scaled - whole >= 0.5 ? whole + 1 : whole;
}

// The colour of a dictionary body with all three components; a later one of
// the same component replaces an earlier one.
std::optional<Rgb> entry_color(std::string_view body) {
  std::optional<uint32_t> red;
  std::optional<uint32_t> green;
  std::optional<uint32_t> blue;
  re2::StringPiece rest(body.data(), body.size());
  std::string which;
  std::string number;
  while (RE2::FindAndConsume(&rest, component_pattern(), &which, &number)) {
    const uint32_t value = component_value(number);
    if (which == "Red") {
      red = value;
    } else if (which == "Green") {
      green = value;
    } else {
      blue = value;
    }
    // A match of nothing cannot happen (the pattern needs its tags), so the
    // loop always moves on.
  }
  if (!red || !green || !blue) return std::nullopt;
  return Rgb{*red << 16 | *green << 8 | *blue};
}

using detail::NamedSlot;

constexpr NamedSlot kIterm2Slots[] = {
    {"Foreground Color", &ImportedColors::foreground},
    {"Background Color", &ImportedColors::background},
    {"Cursor Color", &ImportedColors::cursor},
    {"Cursor Text Color", &ImportedColors::cursor_text},
    {"Selection Color", &ImportedColors::selection_background},
};

// The slot "Ansi N Color" or a named key sets; null for any other key.
std::optional<Rgb>* iterm2_slot(ImportedColors& colors, std::string_view key) {
  if (auto* slot = detail::find_slot(colors, kIterm2Slots, key)) return slot;
  constexpr std::string_view kAnsiPrefix = "Ansi ";
  constexpr std::string_view kAnsiSuffix = " Color";
  if (key.size() > kAnsiPrefix.size() + kAnsiSuffix.size() && key.starts_with(kAnsiPrefix) &&
      key.ends_with(kAnsiSuffix)) {
    const std::string_view number =
        key.substr(kAnsiPrefix.size(), key.size() - kAnsiPrefix.size() - kAnsiSuffix.size());
    if (auto index = detail::parse_ansi_index(number)) return &colors.ansi[*index];
  }
  return nullptr;
}

}  // namespace

ImportedColors read_iterm2_colors(std::string_view text) {
  ImportedColors colors;
  re2::StringPiece rest(text.data(), text.size());
  re2::StringPiece key;
  re2::StringPiece body;
  while (RE2::FindAndConsume(&rest, entry_pattern(), &key, &body)) {
    std::optional<Rgb>* slot = iterm2_slot(colors, std::string_view(key.data(), key.size()));
    if (slot == nullptr) continue;
    if (auto color = entry_color(std::string_view(body.data(), body.size()))) *slot = color;
  }
  return colors;
}

}  // namespace marlinth::config
