// Converting a foreign theme text: its format, its name and id, its text.
#include <re2/re2.h>

#include <array>
#include <string>

#include "base/ascii.hpp"
#include "base/trim.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "config/themes/builtin_themes.hpp"
#include "config/themes/foreign_colors.hpp"
#include "config/themes/foreign_text.hpp"
#include "config/themes/theme_import.hpp"
#include "config/themes/theme_text_write.hpp"

namespace marlinth::config {
namespace {

// Indexed by the value of the ThemeFormat enumerator in display_name, so the order here has to
// follow the enum's.
constexpr std::array<std::string_view, 5> kDisplayNames = {
    "iTerm2", "Windows Terminal", "Alacritty", "Ghostty", "kitty",
};

// The extensions that are the format's own: the name is the stem without them.
constexpr std::string_view kThemeExtensions[] = {"toml", "json", "conf", "itermcolors"};

// (?m) lets ^ match at the start of every line, so one palette line anywhere in the text is
// enough.
const RE2& ghostty_line() {
  static const RE2 pattern(detail::unicode_classes(R"((?m)^\s*palette\s*=)"));
  return pattern;
}

const RE2& kitty_line() {
  // The slot number is not checked here: "color99 " is enough to pick kitty, though
  // read_kitty_colors then ignores that line. The blank after the digits keeps "color100" from
  // matching.
  static const RE2 pattern(detail::unicode_classes(R"((?m)^\s*color\d{1,2}\s)"));
  return pattern;
}

bool contains(const RE2& pattern, std::string_view text) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

// Only the start of the trimmed view is used, so white space at the end stays. The subtraction
// needs that view to point into `text` itself.
std::string_view without_leading_space(std::string_view text) {
  const std::string_view trimmed = base::trim_white_space(text);
  return text.substr(static_cast<size_t>(trimmed.data() - text.data()));
}

// The first `limit` characters of `text`.
std::string_view first_chars(std::string_view text, size_t limit) {
  // Counts decoded characters rather than bytes, so the cut never falls inside a multi-byte
  // sequence.
  size_t pos = 0;
  for (size_t count = 0; pos < text.size() && count < limit; ++count) base::next_char(text, pos);
  return text.substr(0, pos);
}

bool is_cased_lower(char32_t c) {
  return base::general_category(c) == base::GeneralCategory::Ll;
}

// Modifier and other letters count too, so a letter of a script without case is a letter that is
// not lower case, which capitalised relies on.
bool is_letter(char32_t c) {
  using enum base::GeneralCategory;
  const base::GeneralCategory category = base::general_category(c);
  return category == Lu || category == Ll || category == Lt || category == Lm || category == Lo;
}

// A piece of a file name as a word of the theme's name.
std::string capitalised(std::string_view piece) {
  // One letter that is not lower case means the piece already has its own spelling and is kept:
  // "GitHub" stays, while "nord" becomes "Nord". Digits and signs don't count, so "3024" goes on
  // to the uppercase step and comes out unchanged.
  bool keep = false;
  for (size_t pos = 0; pos < piece.size() && !keep;) {
    const char32_t c = base::next_char(piece, pos);
    keep = is_letter(c) && !is_cased_lower(c);
  }
  if (keep) return std::string(piece);
  // Reads the first character again from the start. The piece must not be empty here;
  // theme_name_from_file skips empty ones.
  size_t pos = 0;
  // A string rather than one character, because an uppercase form can be longer than its source,
  // as "ß" becomes "SS" in Unicode's full mapping.
  std::u32string first;
  base::append_uppercase(first, base::next_char(piece, pos));
  std::string out;
  for (char32_t c : first) base::append_utf8(out, c);
  out += piece.substr(pos);
  return out;
}

bool is_builtin_id(std::string_view id) {
  for (const Theme& theme : builtin_themes()) {
    if (theme.id == id) return true;
  }
  return false;
}

}  // namespace

std::string_view display_name(ThemeFormat format) {
  return kDisplayNames[static_cast<size_t>(format)];
}

// The first test that holds wins, so the order matters: a file named "x.itermcolors" is taken for
// iTerm2 even when its text starts with "{". The file name is compared in lower case, and white
// space before the text is ignored.
std::optional<ThemeFormat> detect_theme_format(std::string_view text, std::string_view file_name) {
  const std::string lower_name = base::lower_ascii(file_name);
  const std::string_view start = without_leading_space(text);
  if (lower_name.ends_with(".itermcolors") || start.starts_with("<?xml")) {
    return ThemeFormat::Iterm2;
  }
  if (start.starts_with('{') || lower_name.ends_with(".json")) return ThemeFormat::WindowsTerminal;
  // The bracket is left open so that "[colors.primary]" matches as well as "[colors]".
  if (text.find("[colors") != std::string_view::npos) return ThemeFormat::Alacritty;
  if (contains(ghostty_line(), text)) return ThemeFormat::Ghostty;
  if (contains(kitty_line(), text)) return ThemeFormat::Kitty;
  return std::nullopt;
}

std::string theme_name_from_file(std::string_view file_name) {
  std::string_view base = file_name;
  const size_t dot = file_name.rfind('.');
  // A dot in first place starts a hidden file's name, not an extension, so ".toml" keeps its whole
  // name. An extension outside the list stays as well, and the comparison is case-sensitive:
  // "nord.TOML" becomes "Nord.TOML".
  if (dot != std::string_view::npos && dot != 0) {
    const std::string_view extension = file_name.substr(dot + 1);
    for (std::string_view own : kThemeExtensions) {
      if (extension == own) base = file_name.substr(0, dot);
    }
  }
  std::string name;
  size_t begin = 0;
  // Splits at dashes, underscores and spaces and drops the empty pieces between neighbouring ones:
  // "tokyo--night_storm.conf" gives "Tokyo Night Storm". After the last piece `begin` is one past
  // the size, which ends the loop.
  while (begin <= base.size()) {
    size_t end = base.find_first_of("-_ ", begin);
    if (end == std::string_view::npos) end = base.size();
    if (end > begin) {
      if (!name.empty()) name += ' ';
      name += capitalised(base.substr(begin, end - begin));
    }
    begin = end + 1;
  }
  return name.empty() ? std::string("Imported theme") : name;
}

std::string theme_id_from_name(std::string_view name) {
  std::string id;
  // ASCII letters and digits are kept in lower case, and each run of other characters becomes a
  // single dash, with none at the front. "Café Noir!" gives "caf-noir-", and the dash at the end
  // is removed after the loop.
  for (size_t pos = 0; pos < name.size() && id.size() < kMaxImportedIdChars;) {
    const char32_t c = base::next_char(name, pos);
    if (c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      id += base::lower_ascii(static_cast<char>(c));
    } else if (!id.empty() && id.back() != '-') {
      id += '-';
    }
  }
  while (id.ends_with('-')) id.pop_back();
  if (id.empty()) return "imported";
  // Keeps an imported theme from taking the id of a built-in one, since settings name a theme by
  // its id.
  if (is_builtin_id(id)) id += "-imported";
  return id;
}

namespace detail {

// Only the Windows Terminal and Alacritty readers can fail. The other three return whatever
// colours they found, so a text with no usable colour still gets through this step with its slots
// absent.
base::Result<ForeignTheme> read_foreign_theme(std::string_view text, std::string_view file_name) {
  const std::optional<ThemeFormat> format = detect_theme_format(text, file_name);
  if (!format) return std::unexpected(ThemeImportError::UnknownFormat);

  ImportedColors colors;
  std::optional<std::string> scheme_name;
  switch (*format) {
    case ThemeFormat::Iterm2:
      colors = read_iterm2_colors(text);
      break;
    case ThemeFormat::WindowsTerminal: {
      auto scheme = read_windows_terminal_scheme(text);
      if (!scheme) return std::unexpected(std::move(scheme.error()));
      colors = scheme->colors;
      scheme_name = std::move(scheme->name);
      break;
    }
    case ThemeFormat::Alacritty: {
      auto read = read_alacritty_colors(text);
      if (!read) return std::unexpected(std::move(read.error()));
      colors = *read;
      break;
    }
    case ThemeFormat::Ghostty:
      colors = read_ghostty_colors(text);
      break;
    case ThemeFormat::Kitty:
      colors = read_kitty_colors(text);
      break;
  }
  // Only a Windows Terminal scheme can bring its own name, and its reader has already dropped a
  // blank one. Either name is cut to the same limit below.
  const std::string name = scheme_name ? *scheme_name : theme_name_from_file(file_name);
  return ForeignTheme{
      .colors = colors,
      .name = std::string(first_chars(name, kMaxImportedNameChars)),
      .format = *format,
  };
}

base::Result<ConvertedTheme> compose_theme(const ForeignTheme& theme, std::string id,
                                           std::string_view file_name) {
  const std::string_view format = display_name(theme.format);
  // Has to come before the return, which moves `id` away.
  auto written = write_theme_text(theme.colors, theme.name, id, format, file_name);
  if (!written) return std::unexpected(std::move(written.error()));
  return ConvertedTheme{
      .id = std::move(id),
      .name = theme.name,
      .text = std::move(written->text),
      .format = std::string(format),
      .dark = written->dark,
  };
}

}  // namespace detail

base::Result<ConvertedTheme> convert_theme(std::string_view text, std::string_view file_name) {
  auto theme = detail::read_foreign_theme(text, file_name);
  if (!theme) return std::unexpected(std::move(theme.error()));
  // The id is made from the name as already shortened by read_foreign_theme, not from the full
  // one.
  return detail::compose_theme(*theme, theme_id_from_name(theme->name), file_name);
}

}  // namespace marlinth::config
