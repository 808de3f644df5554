/*
 * Renders a palette as the text of a theme file in five foreign formats, so that an import can be
 * held against colours known beforehand. The palette is passed by reference to one builder per
 * format, which puts the whole text together in memory and returns it, touching no files and
 * changing no shared state. Most colours go through one hex helper, while the property list format
 * splits them into fractions. The formats don't all carry the same fields: one has no cursor text
 * colour, and two add a fixed selection foreground that the palette doesn't hold.
 */
#pragma once
// One hand-made palette written in each foreign theme format, from the
// formats' public descriptions, for the import tests.

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace marlinth::config::testing {

// Colours are packed as 0xRRGGBB. The top byte must be zero, because the red part is taken by
// shifting without a mask and the hex forms expect six digits. In `ansi`, 0 to 7 are the normal
// colours and 8 to 15 their bright forms.
struct SamplePalette {
  std::array<uint32_t, 16> ansi;
  uint32_t foreground;
  uint32_t background;
  uint32_t cursor;
  uint32_t cursor_text;
  uint32_t selection;
};

// No two of these values are equal, so an import that swaps two fields gives a visibly wrong
// colour.
inline constexpr SamplePalette kSample = {
    .ansi = {0x1c1b19, 0xd0413a, 0x5f9a3c, 0xc9a43f, 0x3f6fb5, 0x9c5fb5, 0x3f9fa5, 0xd7d0c0,
             0x4d4a44, 0xf0605a, 0x7fc05c, 0xe9c45f, 0x5f8fd5, 0xbc7fd5, 0x5fbfc5, 0xfdf6e3},
    .foreground = 0xe8e2d0,
    .background = 0x1a1814,
    .cursor = 0xf5c050,
    .cursor_text = 0x101010,
    .selection = 0x3a3630,
};

// In the order of the palette's indices: word i names ansi[i], and its bright form is ansi[i + 8].
inline constexpr std::array<std::string_view, 8> kColorWords = {
    "black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};

// Pads with zeros to six digits, so a colour with a small red part keeps its length: 0x00000a
// gives `#00000a`.
inline std::string hex(uint32_t color) {
  return fmt::format("#{:06x}", color);
}

// Writes one colour as fractions of 255: 0xd0 is 208, and 208 / 255 is about 0.8157. Seventeen
// significant digits are enough to read back the same double, so rounding in the text can't shift
// a channel.
inline std::string iterm2_entry(std::string_view key, uint32_t color) {
  auto component = [](uint32_t c) { return static_cast<double>(c) / 255.0; };
  // The components are written blue, green, red, so the arguments take the lowest byte first. The
  // shift binds tighter than the mask in `color >> 8 & 0xff`.
  return fmt::format(
      "\t<key>{}</key>\n\t<dict>\n\t\t<key>Alpha Component</key>\n\t\t<real>1</real>\n"
      "\t\t<key>Blue Component</key>\n\t\t<real>{:.17g}</real>\n"
      "\t\t<key>Color Space</key>\n\t\t<string>sRGB</string>\n"
      "\t\t<key>Green Component</key>\n\t\t<real>{:.17g}</real>\n"
      "\t\t<key>Red Component</key>\n\t\t<real>{:.17g}</real>\n\t</dict>\n",
      key, component(color & 0xff), component(color >> 8 & 0xff), component(color >> 16));
}

inline std::string iterm2_text(const SamplePalette& p) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
      "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n";
  // This format numbers its colours straight through from 0 to 15, so it needs no colour words and
  // no split into normal and bright.
  for (size_t i = 0; i < 16; ++i) text += iterm2_entry(fmt::format("Ansi {} Color", i), p.ansi[i]);
  text += iterm2_entry("Background Color", p.background);
  text += iterm2_entry("Cursor Color", p.cursor);
  text += iterm2_entry("Cursor Text Color", p.cursor_text);
  text += iterm2_entry("Foreground Color", p.foreground);
  text += iterm2_entry("Selection Color", p.selection);
  return text + "</dict>\n</plist>\n";
}

inline std::string windows_terminal_text(const SamplePalette& p, std::string_view name) {
  // The name is inserted without JSON escaping, so it must hold no quotes, backslashes or control
  // characters.
  std::string text = fmt::format("{{\n    \"name\": \"{}\",\n", name);
  for (size_t i = 0; i < 8; ++i) {
    // This format says purple where the word list says magenta, and the bright key is built from
    // the same replaced word.
    const std::string word = i == 5 ? "purple" : std::string(kColorWords[i]);
    text += fmt::format("    \"{}\": \"{}\",\n", word, hex(p.ansi[i]));
    std::string bright = word;
    // Raises the first letter by ASCII arithmetic, so `red` gives the key `brightRed`. This holds
    // because the words all start with a small letter.
    bright[0] = static_cast<char>(bright[0] - 'a' + 'A');
    text += fmt::format("    \"bright{}\": \"{}\",\n", bright, hex(p.ansi[i + 8]));
  }
  text += fmt::format(
      "    \"foreground\": \"{}\",\n    \"background\": \"{}\",\n    \"cursorColor\": \"{}\",\n"
      "    \"selectionBackground\": \"{}\"\n}}\n",
      hex(p.foreground), hex(p.background), hex(p.cursor), hex(p.selection));
  return text;
}

// Mixes spellings on purpose of coverage: double and single quotes, and both `#` and `0x` before
// the digits, so a reader has to accept each of them.
inline std::string alacritty_text(const SamplePalette& p) {
  std::string text = fmt::format(
      "# A sample\n[colors.primary]\nforeground = \"{}\"\nbackground = '{}'\n\n"
      "[colors.cursor]\ncursor = \"{}\"\ntext = \"{}\"\n\n[colors.selection]\n"
      "background = \"{}\"\n",
      hex(p.foreground), hex(p.background), hex(p.cursor), hex(p.cursor_text), hex(p.selection));
  for (std::string_view table : {"normal", "bright"}) {
    text += fmt::format("\n[colors.{}]\n", table);
    // Both tables use the same eight words as keys, so the offset picks the half: `red` is ansi[1]
    // under normal and ansi[9] under bright.
    const size_t first = table == "normal" ? 0 : 8;
    for (size_t i = 0; i < 8; ++i) {
      text += fmt::format("{} = \"0x{:06x}\"\n", kColorWords[i], p.ansi[first + i]);
    }
  }
  return text;
}

inline std::string ghostty_text(const SamplePalette& p) {
  std::string text = "# A sample\n";
  // The value itself contains an equals sign, as in `palette = 1=#d0413a`, so a reader must split
  // the line at the first one.
  for (size_t i = 0; i < 16; ++i) text += fmt::format("palette = {}={}\n", i, hex(p.ansi[i]));
  return text + fmt::format(
                    "background = {}\nforeground = {}\ncursor-color = {}\ncursor-text = {}\n"
                    "selection-background = {}\nselection-foreground = #ffffff\n",
                    hex(p.background), hex(p.foreground), hex(p.cursor), hex(p.cursor_text),
                    hex(p.selection));
}

inline std::string kitty_text(const SamplePalette& p) {
  std::string text = "# A sample\n";
  text += fmt::format(
      "foreground {}\nbackground {}\ncursor {}\ncursor_text_color {}\n"
      "selection_background {}\nselection_foreground #ffffff\n",
      hex(p.foreground), hex(p.background), hex(p.cursor), hex(p.cursor_text), hex(p.selection));
  // These lines put a tab between name and value where the ones above use a blank, so both kinds
  // of separator occur in one sample.
  for (size_t i = 0; i < 16; ++i) text += fmt::format("color{}\t{}\n", i, hex(p.ansi[i]));
  return text;
}

}  // namespace marlinth::config::testing
