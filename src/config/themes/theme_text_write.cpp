#include "config/themes/theme_text_write.hpp"

#include <fmt/format.h>

#include <array>

#include "base/utf8.hpp"
#include "toml/writer.hpp"

namespace marlinth::config {
namespace {

std::string hex(Rgb color) {
  return fmt::format("#{:06x}", color.value);
}

// The characters TOML refuses in a comment (C0 but tab, DEL), and the line
// separators some readers take as line ends.
bool breaks_comment(char32_t c) {
  return (c < 0x20 && c != '\t') || c == 0x7f || c == 0x2028 || c == 0x2029;
}

std::string comment_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const char32_t c = base::next_char(text, pos);
    base::append_utf8(out, breaks_comment(c) ? base::kReplacementChar : c);
  }
  return out;
}

// x to the power 2.4, the fifth root of x^12, by Newton's method from 1 (above
// the root, where each step falls towards it), for a table made when
// compiling: a call to the math library would make every client command load
// it, for the sake of theme import.
constexpr double power_2_4(double x) {
  double x12 = 1;
  for (int i = 0; i < 12; ++i) x12 *= x;
  double root = 1;
  for (int i = 0; i < 64; ++i) {
    const double fourth = root * root * root * root;
    root -= (fourth * root - x12) / (5 * fourth);
  }
  return root;
}

// Each sRGB component's linear light.
constexpr std::array<float, 256> kLinearLight = [] {
  std::array<float, 256> table{};
  for (size_t component = 0; component < table.size(); ++component) {
    const double c = static_cast<double>(component) / 255.0;
    table[component] =
        static_cast<float>(c <= 0.03928 ? c / 12.92 : power_2_4((c + 0.055) / 1.055));
  }
  return table;
}();

float linear(uint8_t component) {
  return kLinearLight[component];
}

std::string ansi_row(const ImportedColors& colors, size_t first) {
  std::string row = " ";
  for (size_t i = first; i < first + 8; ++i) row += fmt::format(" \"{}\",", hex(*colors.ansi[i]));
  return row;
}

}  // namespace

bool is_dark_background(Rgb background) {
  const float luminance = 0.2126F * linear(background.red()) +
                          0.7152F * linear(background.green()) +
                          0.0722F * linear(background.blue());
  return luminance < 0.5F;
}

std::string quote_toml(std::string_view text) {
  return toml::format_one_line_string(text);
}

base::Result<ThemeText> write_theme_text(const ImportedColors& colors, std::string_view name,
                                         std::string_view id, std::string_view format,
                                         std::string_view file_name) {
  for (size_t i = 0; i < colors.ansi.size(); ++i) {
    if (!colors.ansi[i]) {
      return std::unexpected(base::Error(fmt::format("has no color {} of the 16", i)));
    }
  }
  if (!colors.foreground) return std::unexpected(ThemeImportError::NoForeground);
  if (!colors.background) return std::unexpected(ThemeImportError::NoBackground);
  const bool dark = is_dark_background(*colors.background);

  std::string text = fmt::format(
      "# {}, imported from a {} theme ({}).\n"
      "# Only its colors came over; its license is as its authors published it.\n"
      "\n"
      "id = {}\n"
      "name = {}\n"
      "family = {}\n"
      "appearance = \"{}\"\n"
      "\n"
      "[colors]\n"
      "foreground = \"{}\"\n"
      "background = \"{}\"\n"
      "cursor = \"{}\"\n",
      comment_safe(name), format, comment_safe(file_name), quote_toml(id), quote_toml(name),
      quote_toml("Your themes"), dark ? "dark" : "light", hex(*colors.foreground),
      hex(*colors.background), hex(colors.cursor.value_or(*colors.foreground)));
  if (colors.cursor_text) text += fmt::format("cursor_text = \"{}\"\n", hex(*colors.cursor_text));
  if (colors.selection_background) {
    text += fmt::format("selection_background = \"{}\"\n", hex(*colors.selection_background));
  }
  text +=
      "# ANSI 0\u201315: black, red, green, yellow, blue, magenta, cyan, white, then the "
      "bright eight.\n";
  text += "ansi = [\n";
  text += ansi_row(colors, 0) + "\n";
  text += ansi_row(colors, 8) + "\n";
  text += "]\n";
  return ThemeText{std::move(text), dark};
}

}  // namespace marlinth::config
